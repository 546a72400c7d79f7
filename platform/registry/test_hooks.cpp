// Test hooks of the registry: torn writes, compaction on demand, a fresh view of the store.
#include <windows.h>

#include "registry/store.h"

using namespace qv::reg;

extern "C" {

void WINAPI QvRegistryTearNextWrite(DWORD bytes) { tearNextWrite(bytes); }

LONG WINAPI QvRegistryCompact(void) {
  Transaction t(true);
  return t.status() != ERROR_SUCCESS ? t.status() : t.compact();
}

void WINAPI QvRegistryForgetView(void) { forgetView(); }

}  // extern "C"
