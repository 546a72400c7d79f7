// Finding the resource image the build embedded in a module or program.
#include "kernel/modules.h"
#include "resources/resource_image.h"

namespace qv {

bool moduleResourceImage(HMODULE module, const BYTE** image, DWORD* size) {
  void* data = moduleOwnSymbol(module, "__qv_module_resources");
  void* length = moduleOwnSymbol(module, "__qv_module_resources_size");
  if (!data || !length) return false;
  *image = static_cast<const BYTE*>(data);
  *size = *static_cast<const DWORD*>(length);
  return true;
}

}  // namespace qv
