// Printer handles: entries of the kernel's handle table that remember their machine, printer,
// access, datatype, DEVMODE and open document.
#include <unistd.h>

#include "kernel/machine.h"
#include "spooler/spooler.h"

namespace qv::spl {

std::shared_ptr<PrinterHandle> handleOf(HANDLE handle) {
  auto printer = lookupHandleAs<PrinterHandle>(handle);
  // A handle of another machine (tests switch machines) is no handle here.
  if (!printer || printer->machine != machineRoot()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return printer;
}

HANDLE openHandle(const std::u16string& printer, DWORD access) {
  auto handle = std::make_shared<PrinterHandle>();
  handle->machine = machineRoot();
  handle->printer = printer;
  handle->access = access;
  handle->datatype = u"RAW";
  return insertHandle(handle);
}

void abandonDocument(PrinterHandle& handle) {
  Document& doc = handle.document;
  if (!doc.jobId) return;
  if (doc.fd >= 0) close(doc.fd);
  {
    MachineLock lock("jobs");
    removeJob(doc.jobId);
  }
  doc = Document();
}

}  // namespace qv::spl
