// Ports: the machine's five local ports. Port P is the machine file ports/P (no colon), which
// collects everything sent to it.
#include "kernel/machine.h"
#include "kernel/unicode.h"
#include "spooler/spooler.h"

namespace qv::spl {
namespace {

// Holds the fixed table of port names and answers from it: whether a name is known, which host
// file stands behind it, and the whole list through EnumPortsW. Names match without regard to
// case, and knownPort hands back the table's own spelling. The table is constant, so no lock is
// taken.
const WCHAR* const kPorts[] = {u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:", u"FILE:"};

}  // namespace

bool knownPort(std::u16string_view port, std::u16string* canonical) {
  for (const WCHAR* known : kPorts) {
    if (equalsNoCase(port, known)) {
      if (canonical) *canonical = known;
      return true;
    }
  }
  return false;
}

std::string portHost(std::u16string_view port) {
  std::u16string name(port);
  // Drops one trailing colon, so LPT1: becomes ports/LPT1; a name without a colon stays as it is.
  if (!name.empty() && name.back() == u':') name.pop_back();
  std::string folder = machineRoot() + "/ports";
  makeHostFolders(folder);
  return folder + "/" + toUtf8(name);
}

}  // namespace qv::spl

using namespace qv::spl;
using qv::fail;

extern "C" BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                                  LPDWORD pcReturned) {
  SPL_FAULT_BOOL("EnumPortsW");
  if (!isLocalServer(pName)) return fail(ERROR_INVALID_NAME);
  if (Level != 1 && Level != 2) return fail(ERROR_INVALID_LEVEL);
  if (!pcReturned) return fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  size_t count = sizeof(kPorts) / sizeof(kPorts[0]);
  Packer p(Level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W), count);
  for (size_t i = 0; i < count; ++i) {
    if (Level == 1) {
      p.text(&p.record<PORT_INFO_1W>(i).pName, kPorts[i]);
      continue;
    }
    auto& info = p.record<PORT_INFO_2W>(i);
    p.text(&info.pPortName, kPorts[i]);
    p.text(&info.pMonitorName, u"Local Port");
    p.text(&info.pDescription, u"Local Port");
    info.fPortType = PORT_TYPE_WRITE;
  }
  // With a short buffer the count stays 0, while *pcbNeeded holds the size to retry with.
  if (!p.answer(pPort, cbBuf, pcbNeeded)) return FALSE;
  *pcReturned = static_cast<DWORD>(count);
  return TRUE;
}
