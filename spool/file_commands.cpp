// The file records of the command stream: the capture file, stored files, playing and copying
// files into the job, and file sizes written as text or binary.
#include <windows.h>

#include "job.h"

namespace {

constexpr WCHAR kTempPrefix[] = u"QVM";

// The temporary folder: GetTempPathW into MAX_PATH characters, again with the length it asks for
// when that is too short; "." when no folder can be had. The buffer comes from the job heap.
LPWSTR tempFolder(SplJob* job) {
  DWORD size = MAX_PATH;
  for (int attempt = 0; attempt < 2; ++attempt) {
    LPWSTR folder = static_cast<LPWSTR>(HeapAlloc(job->heap, 0, size * sizeof(WCHAR)));
    if (!folder) break;
    DWORD length = GetTempPathW(size, folder);
    if (length > 0 && length < size) return folder;
    HeapFree(job->heap, 0, folder);
    if (length == 0) break;
    size = length + 1;
  }
  return nullptr;
}

// A new temporary file, deleted by the system when its last handle closes; INVALID_HANDLE_VALUE
// after showing the error box.
HANDLE createTempFile(SplJob* job) {
  LPWSTR folder = tempFolder(job);
  WCHAR name[MAX_PATH] = {};
  HANDLE file = INVALID_HANDLE_VALUE;
  if (GetTempFileNameW(folder ? folder : u".", kTempPrefix, 0, name) != 0)
    file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (name[0]) DeleteFileW(name);  // the empty file GetTempFileNameW made
    SetLastError(error);
    SplShowLastError();
  }
  SplFree(job, folder);
  return file;
}

// The stored file an index names (1..count, or -1 for the last); NULL for any other index.
HANDLE* storedFile(SplJob* job, LONG index) {
  if (index == SPL_STORED_LAST) index = static_cast<LONG>(job->storedCount);
  if (index < 1 || static_cast<DWORD>(index) > job->storedCount) return nullptr;
  return &job->stored[index - 1];
}

bool appendStored(SplJob* job, HANDLE file) {
  if (job->storedCount == job->storedCapacity) {
    DWORD capacity = job->storedCapacity + SPL_STORED_GROWTH;
    auto* grown = static_cast<HANDLE*>(SplAlloc(job, capacity * sizeof(HANDLE)));
    if (!grown) return false;
    if (job->storedCount) CopyMemory(grown, job->stored, job->storedCount * sizeof(HANDLE));
    SplFree(job, job->stored);
    job->stored = grown;
    job->storedCapacity = capacity;
  }
  job->stored[job->storedCount++] = file;
  return true;
}

// Copies the file from its start: to the current target (toTarget) or to the output. Stops at a
// short read, a failed write or a failed job; a failed read shows the error box.
void playFile(SplJob* job, HANDLE file, bool toTarget) {
  BYTE* buffer = static_cast<BYTE*>(SplAlloc(job, SPL_PLAY_BUFFER_SIZE));
  if (!buffer) return;
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(file, buffer, SPL_PLAY_BUFFER_SIZE, &read, nullptr)) {
        SplShowLastError();
        break;
      }
      if (read > 0 && !(toTarget ? SplWriteTarget(job, buffer, read) : SplWriteOutput(job, buffer, read))) break;
      if (read < SPL_PLAY_BUFFER_SIZE) break;
    }
  }
  SplFree(job, buffer);
}

HANDLE openForReading(LPCWSTR name) {
  return CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Decimal text of a size, as "%ld" writes it, to the current target.
void writeSizeText(SplJob* job, LONG size) {
  char text[16];
  int length = wsprintfA(text, "%ld", size);
  SplWriteTarget(job, text, static_cast<DWORD>(length));
}

}  // namespace

void SplSetCaptureName(SplJob* job, const BYTE* payload, LONG parameter) {
  SplFree(job, job->captureName);
  job->captureName = nullptr;
  job->captureNameSize = 0;
  if (parameter <= 0 || !payload) return;
  job->captureName = SplCopyName(job, payload, static_cast<DWORD>(parameter));
  if (job->captureName) job->captureNameSize = (lstrlenW(job->captureName) + 1) * sizeof(WCHAR);
}

// Opens the capture: the named file, created or truncated, or a new temporary file. Capturing
// starts only with a file; without one the data goes on to the output.
void SplOpenCapture(SplJob* job) {
  if (job->hCapture != INVALID_HANDLE_VALUE) SplCloseCapture(job);
  if (!job->status) return;
  bool named = job->captureName && job->captureName[0];
  if (named) {
    // The name is kept as opened: a later name record names the next capture, not this one.
    job->extra->captureFile = SplCopyName(job, reinterpret_cast<const BYTE*>(job->captureName), job->captureNameSize);
    if (!job->extra->captureFile) return;
    job->hCapture = CreateFileW(job->extra->captureFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (job->hCapture == INVALID_HANDLE_VALUE) {
      SplFree(job, job->extra->captureFile);
      job->extra->captureFile = nullptr;
    }
  } else {
    job->hCapture = createTempFile(job);
  }
  job->extra->captureTemporary = !named;
  job->capturing = job->hCapture != INVALID_HANDLE_VALUE;
}

// Ends capturing: a named file is closed, a temporary one stays open as the next stored file.
void SplCloseCapture(SplJob* job) {
  job->capturing = FALSE;
  HANDLE file = job->hCapture;
  if (file == INVALID_HANDLE_VALUE) return;
  job->hCapture = INVALID_HANDLE_VALUE;
  SplFree(job, job->extra->captureFile);
  job->extra->captureFile = nullptr;
  if (job->extra->captureTemporary && appendStored(job, file)) return;
  CloseHandle(file);
}

// After a failed capture write: a named capture file is closed and deleted.
void SplAbandonCapture(SplJob* job) {
  if (job->hCapture == INVALID_HANDLE_VALUE || job->extra->captureTemporary) return;
  CloseHandle(job->hCapture);
  job->hCapture = INVALID_HANDLE_VALUE;
  job->capturing = FALSE;
  DeleteFileW(job->extra->captureFile);
  SplFree(job, job->extra->captureFile);
  job->extra->captureFile = nullptr;
}

void SplDropStored(SplJob* job, LONG index) {
  if (index == SPL_STORED_ALL) {
    while (job->storedCount > 0) CloseHandle(job->stored[--job->storedCount]);
    return;
  }
  HANDLE* slot = storedFile(job, index);
  if (!slot) return;
  CloseHandle(*slot);
  HANDLE* end = job->stored + job->storedCount;
  MoveMemory(slot, slot + 1, (end - slot - 1) * sizeof(HANDLE));
  --job->storedCount;
}

void SplPlayStored(SplJob* job, LONG index) {
  HANDLE* slot = storedFile(job, index);
  if (!slot) return;
  job->capturing = FALSE;
  playFile(job, *slot, false);
}

// Opcodes 5 (to the output; capturing ends) and 18 (to the current target).
void SplPlayNamedFile(SplJob* job, const BYTE* payload, DWORD bytes, bool toTarget) {
  if (!payload) return;
  LPWSTR name = SplCopyName(job, payload, bytes);
  if (!name) return;
  HANDLE file = openForReading(name);
  if (file != INVALID_HANDLE_VALUE) {
    if (!toTarget) job->capturing = FALSE;
    playFile(job, file, toTarget);
    CloseHandle(file);
  }
  SplFree(job, name);
}

// Opcodes 6 and 7 (text, 7 adding the i32 in the payload's last 4 bytes) and 8 (4 LE bytes).
void SplWriteFileSize(SplJob* job, DWORD opcode, const BYTE* payload, DWORD bytes) {
  LONG addend = 0;
  if (opcode == SPLCMD_FILE_SIZE_TEXT_ADJ) {
    if (bytes < sizeof(addend)) return;
    bytes -= sizeof(addend);
    CopyMemory(&addend, payload + bytes, sizeof(addend));
  }
  if (!payload || bytes < sizeof(WCHAR)) return;
  LPWSTR name = SplCopyName(job, payload, bytes);
  if (!name) return;
  HANDLE file = openForReading(name);
  SplFree(job, name);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD size = GetFileSize(file, nullptr);
  CloseHandle(file);
  if (size == INVALID_FILE_SIZE) return;
  if (opcode == SPLCMD_FILE_SIZE_BINARY) {
    BYTE le[4] = {BYTE(size), BYTE(size >> 8), BYTE(size >> 16), BYTE(size >> 24)};
    SplWriteTarget(job, le, sizeof(le));
  } else {
    writeSizeText(job, static_cast<LONG>(size + static_cast<DWORD>(addend)));
  }
}

void SplWriteStoredSize(SplJob* job, LONG index) {
  HANDLE* slot = storedFile(job, index);
  if (!slot) return;
  DWORD size = GetFileSize(*slot, nullptr);
  if (size != INVALID_FILE_SIZE) writeSizeText(job, static_cast<LONG>(size));
}
