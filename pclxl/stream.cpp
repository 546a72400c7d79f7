// Output streams: buffering, framing into command-stream records, language switches and writing out.
#include <pclxl/device.h>
#include <pclxl/stream.h>

#include <common/pool.h>
#include <winspool.h>
#include <settings/model.h>

#include <cstring>

namespace {

// One flag serves all streams. Once set it makes writes, flushes and frame calls return FALSE
// until it is cleared, or a stream is initialized or opened.
BOOL g_outputError = FALSE;

// Both strings are written with sizeof - 1, which leaves out the terminator.
const char kUniversalExit[] = "\x1b%-12345X";
const char kEnterPclXl[] = "@PJL ENTER LANGUAGE=PCLXL\n";

// Attempts that wrote nothing before the write-out gives up.
constexpr int kMaxStalledWrites = 4;

BOOL fail() {
  g_outputError = TRUE;
  return FALSE;
}

// Adds half the size and sets the grid bits. A capacity of 0 gives the grid value itself, so
// growth can start from nothing.
DWORD grownCapacity(DWORD capacity) { return (capacity + capacity / 2) | XL_STREAM_GRID; }

// The fields change after the reallocation has succeeded, so pBuffer and cbCapacity stay a
// matching pair on failure.
BOOL reallocate(XlStream* s, DWORD capacity) {
  BYTE* p = static_cast<BYTE*>(PoolRealloc(s->pBuffer, capacity));
  if (!p) return fail();
  s->pBuffer = p;
  s->cbCapacity = capacity;
  return TRUE;
}

// Grows the buffer until cbMore more bytes fit.
BOOL growFor(XlStream* s, DWORD cbMore) {
  DWORD needed = s->cbHeld + cbMore;
  // An unsigned sum smaller than one of its terms has wrapped around.
  if (needed < s->cbHeld) return fail();
  if (s->pBuffer && needed <= s->cbCapacity) return TRUE;
  DWORD capacity = s->cbCapacity;
  // The body runs at least once, so a missing buffer is allocated even if the recorded capacity
  // would do.
  do {
    DWORD next = grownCapacity(capacity);
    // Growth that wraps gives a smaller number: 0xC0000000 plus its half is 0x20000000 before the
    // grid bits. Without this check the loop might not end.
    if (next <= capacity) return fail();
    capacity = next;
  } while (capacity < needed);
  return reallocate(s, capacity);
}

// The caller must have made room: nothing is checked here.
void append(XlStream* s, const void* pData, DWORD cb) {
  std::memcpy(s->pBuffer + s->cbHeld, pData, cb);
  s->cbHeld += cb;
}

// Delivers bytes to the module, the spooler or nowhere (discard); every byte counts as sent.
BOOL writeOut(XlStream* s, const BYTE* pData, DWORD cb) {
  int stalled = 0;
  while (cb > 0 && !g_outputError) {
    DWORD written = 0;
    if (s->fDiscard) {
      written = cb;
    } else if (s->binding.hModule) {
      if (!s->binding.pfnWritePrinter(s->binding.hJob, const_cast<BYTE*>(pData), cb, &written)) return fail();
    } else {
      // The last error is cleared so that a FALSE return can be told apart by its code: with error
      // 0 the call is not a failure, and the count of written bytes decides how to go on.
      SetLastError(0);
      if (!WritePrinter(s->hPrinter, const_cast<BYTE*>(pData), cb, &written) && GetLastError() != 0) return fail();
    }
    // Keeps cb from wrapping below zero when more bytes are reported than were passed.
    if (written > cb) written = cb;
    // A write that makes no progress is tried again only a few times.
    if (written == 0) {
      // Counts stalls in a row, since progress resets the counter: the fourth consecutive empty
      // write gives up and sets the error.
      if (++stalled >= kMaxStalledWrites) return fail();
      continue;
    }
    stalled = 0;
    s->cbSent += written;
    pData += written;
    cb -= written;
  }
  return !g_outputError;
}

struct FrameHeader {
  DWORD dwType;
  DWORD dwParameter;
  DWORD dwMagic;
};
// XlStreamCloseFrame copies as many bytes as the frame reserved out of this struct, so both sizes
// must agree: three DWORDs, 12 bytes.
static_assert(sizeof(FrameHeader) == XL_FRAME_HEADER_SIZE);

BOOL closeRecord(XlStream* s, DWORD type, DWORD parameter) {
  FrameHeader header{type, parameter, SPL_STREAM_MAGIC};
  return XlStreamCloseFrame(s, &header);
}

// Bytes written behind the header of the innermost frame. At least one frame must be open.
DWORD frameDataSize(const XlStream* s) {
  const XlStreamFrame& f = s->aFrames[s->cFrames - 1];
  return s->cbHeld > f.ibData ? s->cbHeld - f.ibData : 0;
}

}  // namespace

BOOL XlOutputError(void) { return g_outputError; }
void XlSetOutputError(void) { g_outputError = TRUE; }
void XlClearOutputError(void) { g_outputError = FALSE; }

// Overwrites pBuffer without freeing it, so it is meant for a stream that holds no buffer. It also
// clears the error flag that all streams share.
void XlStreamInit(XlStream* pStream) {
  std::memset(pStream, 0, sizeof(*pStream));
  XlSplBindingInit(&pStream->binding);
  pStream->fGrowWhileFramed = TRUE;
  pStream->cbDefaultCapacity = XL_STREAM_DEFAULT_CAPACITY;
  pStream->dwRecordType = SPLCMD_DATA;
  g_outputError = FALSE;
}

// Binds the device to the spooler module, or to none when the model lists no usable name, and
// gives the stream a copy of that binding. Bytes still held from an earlier use are dropped.
BOOL XlStreamOpen(XlStream* pStream, XlDevice* pDevice, BOOL fFramed, DWORD jobId) {
  const WCHAR* pszModule = nullptr;
  const DriverInstance* pInstance = pDevice->pInstance;
  const ModuleListEntry* pList =
      pInstance && pInstance->pModel ? pInstance->pModel->pModuleList : nullptr;
  if (pList && pInstance->pModel->cModules > MODENTRY_SPOOLER_MODULE) {
    pszModule = pList[MODENTRY_SPOOLER_MODULE].pszFile;
    if (pszModule && !*pszModule) pszModule = nullptr;
  }
  if (!XlSplBind(&pDevice->core.binding, pszModule, pDevice->hPrinter, jobId)) return FALSE;
  XlSplBindingCopy(&pStream->binding, &pDevice->core.binding);
  pStream->hPrinter = pDevice->hPrinter;
  pStream->fFramed = fFramed;
  g_outputError = FALSE;
  pStream->fDiscard = FALSE;
  pStream->cbHeld = 0;
  pStream->cbSent = 0;
  pStream->cFrames = 0;
  pStream->fGrowWhileFramed = TRUE;
  pStream->dwRecordType = SPLCMD_DATA;
  // A buffer that already has the default capacity is reused; another size is replaced, not
  // resized, because its contents are no longer needed.
  if (pStream->cbCapacity != pStream->cbDefaultCapacity || !pStream->pBuffer) {
    PoolFree(pStream->pBuffer);
    pStream->pBuffer = static_cast<BYTE*>(PoolAlloc(pStream->cbDefaultCapacity));
    pStream->cbCapacity = pStream->pBuffer ? pStream->cbDefaultCapacity : 0;
    if (!pStream->pBuffer) return fail();
  }
  // A framed stream starts with a reserved header, so data can be appended at once and its length
  // filled in when the record closes.
  if (fFramed) return XlStreamOpenFrame(pStream, XL_FRAME_HEADER_SIZE);
  return TRUE;
}

void XlStreamClose(XlStream* pStream, BOOL fAbort) {
  // Without a flush, as on an abort, the held bytes are discarded by the next call. FALSE keeps
  // the flush from opening a new frame.
  if (!fAbort) XlStreamFlush(pStream, FALSE);
  XlStreamFreeBuffer(pStream);
  pStream->hPrinter = nullptr;
  pStream->cFrames = 0;
  // The module is unbound after the streams close; the copy must not outlive it.
  XlSplBindingInit(&pStream->binding);
}

void XlStreamFreeBuffer(XlStream* pStream) {
  PoolFree(pStream->pBuffer);
  pStream->pBuffer = nullptr;
  pStream->cbCapacity = 0;
  pStream->cbHeld = 0;
}

// Hands the buffer over instead of copying it. The source is left with no buffer, bytes or frames,
// so closing it later neither sends the data again nor frees the target's buffer. The two must be
// different streams, as the target's old buffer is freed first.
void XlStreamMove(XlStream* pTarget, XlStream* pSource) {
  pTarget->hPrinter = pSource->hPrinter;
  pTarget->fFramed = pSource->fFramed;
  pTarget->fDiscard = pSource->fDiscard;
  pTarget->fGrowWhileFramed = pSource->fGrowWhileFramed;
  PoolFree(pTarget->pBuffer);
  pTarget->pBuffer = pSource->pBuffer;
  pTarget->cbCapacity = pSource->cbCapacity;
  pSource->pBuffer = nullptr;
  pSource->cbCapacity = 0;
  pTarget->cbHeld = pSource->cbHeld;
  pTarget->cbSent = pSource->cbSent;
  pSource->cbHeld = 0;
  pTarget->cbDefaultCapacity = pSource->cbDefaultCapacity;
  pTarget->dwRecordType = pSource->dwRecordType;
  // Frames hold offsets into the buffer, not pointers, so they stay valid in the target.
  std::memcpy(pTarget->aFrames, pSource->aFrames, sizeof(pTarget->aFrames));
  pTarget->cFrames = pSource->cFrames;
  pSource->cFrames = 0;
  pTarget->dwLanguage = pSource->dwLanguage;
  XlSplBindingCopy(&pTarget->binding, &pSource->binding);
}

BOOL XlStreamSetCapacity(XlStream* pStream, INT cb) {
  if (g_outputError) return FALSE;
  // A capacity below the held bytes would cut off data, so it is refused without setting the error
  // flag.
  if (cb <= 0 || (DWORD)cb < pStream->cbHeld) return FALSE;
  DWORD capacity = (DWORD)cb | XL_STREAM_GRID;
  // With no buffer yet, just the default changes, and the next open allocates by it.
  if (pStream->pBuffer && !reallocate(pStream, capacity)) return FALSE;
  pStream->cbDefaultCapacity = capacity;
  return TRUE;
}

BOOL XlStreamWrite(XlStream* pStream, const void* pData, DWORD cb) {
  if (g_outputError) return FALSE;
  if (cb == 0) return TRUE;
  // An open frame's header is filled in later and must still be in memory then, so the buffer
  // grows here rather than being sent.
  if (pStream->cFrames > 0 && pStream->fGrowWhileFramed) {
    if (!growFor(pStream, cb)) return FALSE;
  } else if (!pStream->pBuffer || pStream->cbHeld + cb > pStream->cbCapacity) {
    // Sending the held bytes first keeps the output in order. On an unframed stream with capacity
    // 100 and 80 bytes held, a write of 50 sends the 80 and buffers the 50, while a write of 150
    // sends the 80 and then goes out directly.
    if (!XlStreamFlush(pStream, TRUE)) return FALSE;
    if (pStream->fFramed && !growFor(pStream, cb)) return FALSE;
    if (!pStream->pBuffer || pStream->cbHeld + cb > pStream->cbCapacity)
      return writeOut(pStream, static_cast<const BYTE*>(pData), cb);
  }
  append(pStream, pData, cb);
  return TRUE;
}

// A switch string is written just for a change between PJL and PCLXL; from another state the code
// is merely recorded. XL_LANG_FLUSH sends the buffer and leaves the recorded language alone.
BOOL XlStreamSetLanguage(XlStream* pStream, DWORD code) {
  if (g_outputError) return FALSE;
  switch (code) {
    case XL_LANG_PJL:
      if (pStream->dwLanguage == XL_LANG_PCLXL && !XlStreamWrite(pStream, kUniversalExit, sizeof(kUniversalExit) - 1))
        return FALSE;
      break;
    case XL_LANG_PCLXL:
      if (pStream->dwLanguage == XL_LANG_PJL && !XlStreamWrite(pStream, kEnterPclXl, sizeof(kEnterPclXl) - 1))
        return FALSE;
      break;
    case XL_LANG_FLUSH:
      return XlStreamFlush(pStream, TRUE);
    default:
      break;
  }
  // Recorded after the switch string was accepted, so a failed write leaves the old language in
  // place.
  pStream->dwLanguage = code;
  return TRUE;
}

BOOL XlStreamWriteLang(XlStream* pStream, DWORD code, const void* pData, DWORD cb) {
  return XlStreamSetLanguage(pStream, code) && XlStreamWrite(pStream, pData, cb);
}

BOOL XlStreamFlush(XlStream* pStream, BOOL fReopen) {
  if (g_outputError) return FALSE;
  if (pStream->fFramed && pStream->cFrames > 0) {
    if (frameDataSize(pStream) > 0) {
      // The parameter of a data record is its length, known only now.
      if (!closeRecord(pStream, pStream->dwRecordType, frameDataSize(pStream))) return FALSE;
    } else {
      // An empty frame gives its header back; records closed before it stay.
      const XlStreamFrame& f = pStream->aFrames[--pStream->cFrames];
      // Steps back to where the header began: with 100 bytes of closed records and a 12-byte
      // header, ibData is 112 and cbHeld returns to 100.
      pStream->cbHeld = f.ibData - f.cbReserved;
    }
    pStream->cFrames = 0;
  }
  if (pStream->cbHeld > 0 && !writeOut(pStream, pStream->pBuffer, pStream->cbHeld)) return FALSE;
  pStream->cbHeld = 0;
  // Frames of an unframed stream stay open at the start of the emptied buffer.
  for (DWORD i = 0; i < pStream->cFrames; ++i) pStream->aFrames[i].ibData = pStream->aFrames[i].cbReserved = 0;
  // Gives back what frames made the buffer grow by. Nothing is held at this point, so shrinking
  // loses no data.
  if (pStream->pBuffer && pStream->cbCapacity > pStream->cbDefaultCapacity &&
      !reallocate(pStream, pStream->cbDefaultCapacity))
    return FALSE;
  if (pStream->fFramed && fReopen) return XlStreamOpenFrame(pStream, XL_FRAME_HEADER_SIZE);
  return TRUE;
}

// Reserves cb zeroed bytes for a header and notes where the data after them starts. Growing, not
// flushing, keeps outer frames in the buffer.
BOOL XlStreamOpenFrame(XlStream* pStream, DWORD cb) {
  if (g_outputError) return FALSE;
  if (pStream->cFrames >= XL_STREAM_MAX_FRAMES) return fail();
  if (!growFor(pStream, cb)) return FALSE;
  std::memset(pStream->pBuffer + pStream->cbHeld, 0, cb);
  pStream->cbHeld += cb;
  // cbHeld has already moved past the header, so ibData is the offset of the first data byte.
  pStream->aFrames[pStream->cFrames++] = {cb, pStream->cbHeld};
  return TRUE;
}

// Closes the innermost frame by filling in its header; nothing is sent. pHeader must supply as
// many bytes as were reserved and is not read when that is 0.
BOOL XlStreamCloseFrame(XlStream* pStream, const void* pHeader) {
  if (g_outputError) return FALSE;
  if (pStream->cFrames == 0) return fail();
  const XlStreamFrame& f = pStream->aFrames[--pStream->cFrames];
  if (f.ibData > pStream->cbHeld || f.cbReserved > f.ibData) return fail();
  if (f.cbReserved) std::memcpy(pStream->pBuffer + f.ibData - f.cbReserved, pHeader, f.cbReserved);
  return TRUE;
}

// Puts a command between data records. With 40 data bytes behind a 12-byte header, a type 5
// command with 20 payload bytes closes the data record with length 40, reserves a header at offset
// 52, puts the payload at 64 to 83, closes with parameter 20 and reserves the next header at 84.
BOOL XlStreamEmitCommand(XlStream* pStream, DWORD type, DWORD parameter, const void* pPayload) {
  if (g_outputError || !pStream->fFramed) return FALSE;
  // For these types the parameter is the payload's length; for others it is a plain value and the
  // payload is ignored.
  bool carriesPayload = type == 0 || type == 5 || type == 6 || type == 8;
  // A command of the type being collected needs no header of its own: its payload joins the open
  // record.
  if (type == pStream->dwRecordType) {
    if (carriesPayload && pPayload && parameter) return XlStreamWrite(pStream, pPayload, parameter);
    return TRUE;
  }
  // The command takes the header the data frame reserved, or a new one after the data it closes.
  if (pStream->cFrames == 0) {
    if (!XlStreamOpenFrame(pStream, XL_FRAME_HEADER_SIZE)) return FALSE;
  } else if (frameDataSize(pStream) > 0) {
    if (!closeRecord(pStream, pStream->dwRecordType, frameDataSize(pStream))) return FALSE;
    if (!XlStreamOpenFrame(pStream, XL_FRAME_HEADER_SIZE)) return FALSE;
  }
  // Set before the payload is written, because a flush closes the open frame under this type.
  pStream->dwRecordType = type;
  if (carriesPayload && pPayload && parameter && !XlStreamWrite(pStream, pPayload, parameter)) return FALSE;
  if (!closeRecord(pStream, type, parameter)) return FALSE;
  pStream->dwRecordType = SPLCMD_DATA;
  return XlStreamOpenFrame(pStream, XL_FRAME_HEADER_SIZE);
}

BOOL XlStreamWriteDecimal(XlStream* pStream, UINT value) {
  char digits[12];
  // Digits are filled in from the end. A 32-bit value has at most 10, so 12 places suffice, and
  // the do loop writes one digit for 0.
  int n = sizeof(digits);
  do {
    digits[--n] = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  return XlStreamWrite(pStream, digits + n, sizeof(digits) - n);
}

BOOL XlStreamWriteSigned(XlStream* pStream, BOOL fPlus, INT value) {
  UINT magnitude = (UINT)value;
  if (value < 0) {
    if (!XlStreamWrite(pStream, "-", 1)) return FALSE;
    // Negating as unsigned also works for the lowest INT, whose magnitude 2147483648 does not fit
    // an INT.
    magnitude = 0u - magnitude;
  } else if (fPlus && !XlStreamWrite(pStream, "+", 1)) {
    return FALSE;
  }
  return XlStreamWriteDecimal(pStream, magnitude);
}

// Failure sticks to the device: after one failed write, later calls raise the shared error and
// return FALSE without touching the stream.
BOOL XlStreamWriteCallback(void* pPdev, DWORD code, const void* pData, DWORD cb) {
  XlDevice* pDevice = XlDeviceFromPdev(pPdev);
  if (pDevice->core.fOutputAbort) {
    XlSetOutputError();
    return FALSE;
  }
  if (XlStreamWriteLang(&pDevice->core.mainStream, code, pData, cb)) return TRUE;
  pDevice->core.fOutputAbort = TRUE;
  return FALSE;
}
