// Command mode of DrvSplWritePrinter: the buffer is a run of records, each a SplCommandHeader and
// its payload. A data record may go on into the next buffer; every other record lies whole in one.
#include <windows.h>

#include "job.h"

namespace {

bool isDataRecord(DWORD opcode) { return opcode == SPLCMD_DATA || opcode == SPLCMD_DATA_DIRECT; }

// Records whose payload is their parameter's count of bytes (when the parameter is above 0).
bool hasSizedPayload(DWORD opcode) {
  switch (opcode) {
    case SPLCMD_SET_CAPTURE_NAME:
    case SPLCMD_PLAY_FILE:
    case SPLCMD_FILE_SIZE_TEXT:
    case SPLCMD_FILE_SIZE_TEXT_ADJ:
    case SPLCMD_FILE_SIZE_BINARY:
    case SPLCMD_SET_PRINTER_DATA:
    case SPLCMD_COPY_FILE:
      return true;
    default:
      return false;
  }
}

// Writes up to `total` bytes of a data record from what the buffer holds; the rest stays pending.
// Answers the bytes taken from the buffer (0 after a failed write).
DWORD writeDataPart(SplJob* job, DWORD opcode, const BYTE* data, DWORD available, DWORD total) {
  DWORD chunk = total < available ? total : available;
  if (chunk > 0) {
    BOOL ok = opcode == SPLCMD_DATA_DIRECT ? SplWriteOutput(job, data, chunk) : SplWriteTarget(job, data, chunk);
    if (!ok) return 0;
  }
  job->pendingOpcode = opcode;
  job->pendingBytes = total - chunk;
  return chunk;
}

// Runs one record that is not data; its payload (`bytes` long, whole in the buffer) or none.
void execute(SplJob* job, const SplCommandHeader& header, const BYTE* payload, DWORD bytes) {
  LONG parameter = static_cast<LONG>(header.parameter);
  switch (header.opcode) {
    case SPLCMD_SET_CAPTURE_NAME: SplSetCaptureName(job, payload, parameter); break;
    case SPLCMD_OPEN_CAPTURE: SplOpenCapture(job); break;
    case SPLCMD_CLOSE_CAPTURE: SplCloseCapture(job); break;
    case SPLCMD_DROP_STORED: SplDropStored(job, parameter); break;
    case SPLCMD_PLAY_STORED: SplPlayStored(job, parameter); break;
    case SPLCMD_PLAY_FILE: SplPlayNamedFile(job, payload, bytes, false); break;
    case SPLCMD_COPY_FILE: SplPlayNamedFile(job, payload, bytes, true); break;
    case SPLCMD_FILE_SIZE_TEXT:
    case SPLCMD_FILE_SIZE_TEXT_ADJ:
    case SPLCMD_FILE_SIZE_BINARY: SplWriteFileSize(job, header.opcode, payload, bytes); break;
    case SPLCMD_STORED_SIZE_TEXT: SplWriteStoredSize(job, parameter); break;
    case SPLCMD_SET_PRINTER_DATA: SplSetPrinterData(job, payload, bytes); break;
    default: break;  // unknown records are skipped with their header
  }
}

// The stream is out of step (a cut header, a wrong magic, a payload past the buffer): the job fails.
BOOL outOfStep(SplJob* job) {
  job->status = FALSE;
  SetLastError(ERROR_INVALID_DATA);
  return FALSE;
}

}  // namespace

BOOL SplWriteCommands(SplJob* job, const BYTE* data, DWORD n, LPDWORD written) {
  DWORD pos = 0;
  if (!job->status) {
    *written = 0;
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  if (job->pendingBytes > 0) pos = writeDataPart(job, job->pendingOpcode, data, n, job->pendingBytes);

  while (pos < n && job->status) {
    DWORD left = n - pos;
    if (left < sizeof(SplCommandHeader)) {
      outOfStep(job);
      break;
    }
    SplCommandHeader header;
    CopyMemory(&header, data + pos, sizeof(header));
    if (header.magic != SPL_STREAM_MAGIC) {
      outOfStep(job);
      break;
    }
    pos += sizeof(header);
    left -= sizeof(header);
    const BYTE* payload = left > 0 ? data + pos : nullptr;

    if (isDataRecord(header.opcode)) {
      pos += writeDataPart(job, header.opcode, payload, left, header.parameter);
      continue;
    }
    DWORD bytes = 0;
    if (hasSizedPayload(header.opcode) && static_cast<LONG>(header.parameter) > 0) {
      bytes = header.parameter;
      if (bytes > left) {
        pos -= sizeof(header);
        outOfStep(job);
        break;
      }
    }
    execute(job, header, bytes ? payload : nullptr, bytes);
    pos += bytes;
  }
  // What the loop left unparsed is not reported as written.
  *written = pos;
  return job->status;
}
