// The escapes the core answers: QUERYESCSUPPORT, SETCOPYCOUNT, PASSTHROUGH and the private escapes
// through which the interface DLL, the watermark module and the journal player reach the device.
// Every input is checked against its size before it is read; output is written only where it fits.
#include <pclxl/device_internal.h>
#include <pclxl/encoder.h>

#include <winspool.h>

#include <cstring>
#include <vector>

#define ESC_QUERYESCSUPPORT 8
#define ESC_SETCOPYCOUNT 17
#define ESC_PASSTHROUGH 19
#define ESC_GET_SETTINGS 15000
#define ESC_SET_SETTINGS 15001
#define ESC_GET_SETTINGS_SIZE 15002
#define ESC_ABORT_OUTPUT 15003
#define ESC_GET_PAGE_STATE 15004
#define ESC_WATERMARK_MODE 15005
#define ESC_PAGE_OFFSET 15020
#define ESC_START_PAGE 15021
#define ESC_SEND_PAGE 15022
#define ESC_XL_COMMENT 15023
#define ESC_SET_TOTAL_SHEETS 15200
#define ESC_SET_TOTAL_JOB_PAGES 15201
#define ESC_FLUSH_OUTPUT 15202
#define ESC_INSTRUCTION_PAGE 15203
#define ESC_SET_PAGE_NUMBERS 15204
#define ESC_SET_COPY_STATE 15208
#define ESC_QUERY_BANDED 15210

// Not the only failure value: several private escapes report a refusal as 0, so a caller has to
// know which convention its escape follows.
#define XL_ESCAPE_FAILED ((ULONG)-1)
#define XL_COMMENT_MAX 256

namespace {

ULONG refused(ULONG result) { return XlFail(ERROR_INVALID_PARAMETER, result); }

// Copies byte by byte because escape input may be unaligned. The caller must already have checked
// that offset + 4 bytes are there.
DWORD readDword(const void* p, ULONG offset = 0) {
  DWORD v;
  std::memcpy(&v, static_cast<const BYTE*>(p) + offset, sizeof(v));
  return v;
}

// The input holds at least cb bytes.
bool hasInput(ULONG cjIn, PVOID pvIn, ULONG cb) { return pvIn && cjIn >= cb; }

// Answers for the three standard escapes only; the private codes get 0 here although
// XlDeviceEscape handles them. The 999 for SETCOPYCOUNT is the ceiling setCopyCount applies, so
// the two must change together.
ULONG queryEscSupport(XlDevice* pDevice, ULONG cjIn, PVOID pvIn) {
  if (!hasInput(cjIn, pvIn, sizeof(WORD))) return refused(XL_ESCAPE_FAILED);
  WORD code;
  std::memcpy(&code, pvIn, sizeof(code));
  switch (code) {
    case ESC_QUERYESCSUPPORT: return 1;
    case ESC_SETCOPYCOUNT: return 999;
    case ESC_PASSTHROUGH: return pDevice->core.iPassThroughMode != 2 ? 1 : 0;
    default: return 0;
  }
}

// Clamps instead of refusing: 0 becomes 1 and 5000 becomes 999. The count actually stored is
// echoed back when the output buffer has room, and a smaller buffer is no error.
ULONG setCopyCount(XlDevice* pDevice, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  if (!hasInput(cjIn, pvIn, sizeof(DWORD))) return refused(XL_ESCAPE_FAILED);
  DWORD copies = readDword(pvIn);
  if (copies > 999) copies = 999;
  if (copies == 0) copies = 1;
  pDevice->pSettings->dm.dmCopies = (short)copies;
  if (pvOut && cjOut >= sizeof(DWORD)) std::memcpy(pvOut, &copies, sizeof(copies));
  return 1;
}

// The input is a WORD count followed by that many data bytes. After an abort, or in a nonzero
// pass-through mode, the data is dropped but the return value still reports it as taken, so the
// application carries on.
ULONG passThrough(XlDevice* pDevice, ULONG cjIn, PVOID pvIn) {
  if (!hasInput(cjIn, pvIn, sizeof(WORD))) return refused(XL_ESCAPE_FAILED);
  WORD count;
  std::memcpy(&count, pvIn, sizeof(count));
  if (count > cjIn - sizeof(WORD)) return refused(XL_ESCAPE_FAILED);
  XlDevicePrivate& c = pDevice->core;
  if (c.fOutputAbort) return count;
  if (c.iPassThroughMode != 0) return cjIn;

  // Six bytes fit the longer form: marker, length tag and a four-byte length. A count of 200 gives
  // BF FB C8, and 300 gives BF FA 2C 01 00 00.
  BYTE wrapper[6];
  DWORD cbWrapper = 0;
  if (c.fWrapPassThrough) {
    wrapper[cbWrapper++] = 0xBF;
    if (count < 256) {
      wrapper[cbWrapper++] = 0xFB;
      wrapper[cbWrapper++] = (BYTE)count;
    } else {
      DWORD n = count;
      wrapper[cbWrapper++] = 0xFA;
      std::memcpy(wrapper + cbWrapper, &n, sizeof(n));
      cbWrapper += sizeof(n);
    }
  }
  const BYTE* pData = static_cast<const BYTE*>(pvIn) + sizeof(WORD);
  // Inside a document the bytes must go through the main stream to keep their place among the
  // output already written there. A failed write shows up in the abort flag, not in the return
  // value.
  if (c.fDocumentStarted) {
    if (!XlStreamWrite(&c.mainStream, wrapper, cbWrapper) || !XlStreamWrite(&c.mainStream, pData, count))
      c.fOutputAbort = TRUE;
    return count;
  }
  // Before the document starts there is no stream, so wrapper and data are joined and handed to
  // the spooler in one write. A short write counts as failure and is reported at once.
  std::vector<BYTE> buffer(wrapper, wrapper + cbWrapper);
  buffer.insert(buffer.end(), pData, pData + count);
  if (buffer.empty()) return count;
  DWORD written = 0;
  if (!WritePrinter(pDevice->hPrinter, buffer.data(), (DWORD)buffer.size(), &written) || written != buffer.size())
    return XL_ESCAPE_FAILED;
  return count;
}

// A settings record another holder of the DC may hand in: the whole record, of this driver and model.
bool acceptableSettings(XlDevice* pDevice, ULONG cjIn, PVOID pvIn) {
  // The exact size is tested first, since the field comparisons below read the record and
  // ESC_SET_SETTINGS then copies all of it over the current one.
  if (!pvIn || cjIn != pDevice->cbSettings) return false;
  const DriverDevmode* p = static_cast<const DriverDevmode*>(pvIn);
  const DriverDevmode* d = pDevice->pInstance->pDefaultDevmode;
  return p->dm.dmSize == d->dm.dmSize && p->dm.dmDriverExtra == d->dm.dmDriverExtra && p->iVersion == d->iVersion &&
         p->iPrinterIndex == d->iPrinterIndex && p->iPrivateDevmodeSize == d->iPrivateDevmodeSize;
}

ULONG watermarkMode(XlDevice* pDevice, ULONG cjIn, PVOID pvIn) {
  if (!pvIn || cjIn != 12) return refused(0);
  XlDevicePrivate& c = pDevice->core;
  c.dwWatermarkMode = readDword(pvIn, 0);
  c.dwWatermarkPenWidth = readDword(pvIn, 4);
  DWORD rop2 = readDword(pvIn, 8);
  if (rop2 < 1 || rop2 > 16) rop2 = 13;  // R2_COPYPEN
  // The same code goes into both bytes of the mix, foreground and background: 13 becomes 0x0D0D.
  c.dwWatermarkRop2 = rop2 | rop2 << 8;
  return 1;
}

ULONG comment(XlDevice* pDevice, ULONG cjIn, PVOID pvIn) {
  if (!pvIn || cjIn == 0) return refused(0);
  XlDevicePrivate& c = pDevice->core;
  // Outside a document there is no stream to carry the comment.
  if (!c.fDocumentStarted) return refused(0);
  // Longer comments are cut to 256 bytes and still succeed. The header carries the cut length, low
  // byte first, so it has to agree with the n bytes written after it.
  WORD n = (WORD)(cjIn < XL_COMMENT_MAX ? cjIn : XL_COMMENT_MAX);
  BYTE head[4] = {0xC8, 0xC1, (BYTE)(n & 0xFF), (BYTE)(n >> 8)};
  static const BYTE kTail[3] = {0xF8, 0x81, 0x47};
  if (!XlStreamWrite(&c.mainStream, head, sizeof(head)) || !XlStreamWrite(&c.mainStream, pvIn, n) ||
      !XlStreamWrite(&c.mainStream, kTail, sizeof(kTail)))
    c.fOutputAbort = TRUE;
  return 1;
}

ULONG flushOutput(XlDevice* pDevice) {
  XlDevicePrivate& c = pDevice->core;
  if (!c.fDocumentStarted) return 1;
  static const BYTE kZeros[128] = {};
  // The zero bytes are written ahead of the flush so that they leave with the pending output.
  if (!XlStreamWrite(&c.mainStream, kZeros, sizeof(kZeros)) || !XlStreamFlush(&c.mainStream, TRUE))
    c.fOutputAbort = TRUE;
  return 1;
}

// Switching on parks the job page number and sets it to 0; switching off restores it. With job
// page 7, on = 2 gives instruction page 2 and job page 0, then 0 brings back 7. There is room for
// one saved number, so on and off have to alternate.
ULONG instructionPage(XlDevice* pDevice, DWORD on) {
  XlDevicePrivate& c = pDevice->core;
  if (on) {
    c.iSavedJobPageNumber = c.iJobPageNumber;
    c.iInstructionPageNumber = (INT)on;
    c.iJobPageNumber = 0;
  } else {
    // Only a saved number is put back; with none the job page number stays.
    if (c.iSavedJobPageNumber != -1) c.iJobPageNumber = c.iSavedJobPageNumber;
    c.iInstructionPageNumber = 0;
    c.iSavedJobPageNumber = -1;
  }
  // Both numbers are mirrored into the settings so that code reading either place sees the same
  // values.
  XlSetIntSetting(pDevice, SET_INSTRUCTION_PAGE_NUMBER, c.iInstructionPageNumber);
  XlSetIntSetting(pDevice, SET_JOB_PAGE_NUMBER, c.iJobPageNumber);
  return 1;
}

}  // namespace

// Moves the page origin by (dx, dy) relative to the current one.
void XlApplyPageShift(void* pPdev, LONG dx, LONG dy) {
  XlDevice* pDevice = XlCheckedDevice(pPdev);
  if (pDevice && pDevice->core.fDocumentStarted) XlSetPageOrigin(&pDevice->core.encoder, dx, dy);
}

// Returns TRUE only if a shift was made, so asking for the offset already stored gives FALSE
// without being an error.
BOOL XlPageOffset(void* pPdev, LONG x, LONG y) {
  XlDevice* pDevice = XlCheckedDevice(pPdev);
  if (!pDevice) return FALSE;
  if (x == pDevice->xPageOffset && y == pDevice->yPageOffset) return FALSE;
  BOOL fMoved = FALSE;
  if (pDevice->fPageOffsetApplied) {
    // Shifts are relative, so the old offset is taken back before the new one is applied: going
    // from (10, 20) to (30, 5) shifts by (-10, -20) and then by (30, 5). The stored offset must
    // stay unchanged until this is done.
    XlApplyPageShift(pPdev, -pDevice->xPageOffset, -pDevice->yPageOffset);
    pDevice->fPageOffsetApplied = FALSE;
    fMoved = TRUE;
  }
  if (x != 0 || y != 0) {
    XlApplyPageShift(pPdev, x, y);
    pDevice->fPageOffsetApplied = TRUE;
    fMoved = TRUE;
  }
  pDevice->xPageOffset = x;
  pDevice->yPageOffset = y;
  return fMoved;
}

// Goes through the device's operation table, so the handler that runs is the one installed for
// that device.
ULONG XlEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  XlDevice* pDevice = XlSurfaceDevice(pso);
  if (!pDevice) return 0;
  return XlOps(pDevice)->Escape(pDevice, pso, iEsc, cjIn, pvIn, cjOut, pvOut);
}

ULONG XlDeviceEscape(XlDevice* pDevice, SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  XlDevicePrivate& c = pDevice->core;
  switch (iEsc) {
    case ESC_QUERYESCSUPPORT: return queryEscSupport(pDevice, cjIn, pvIn);
    case ESC_SETCOPYCOUNT: return setCopyCount(pDevice, cjIn, pvIn, cjOut, pvOut);
    case ESC_PASSTHROUGH: return passThrough(pDevice, cjIn, pvIn);
    case ESC_GET_SETTINGS:
      // A caller may ask for just the leading part of the record, or for 0 bytes, which succeeds
      // without a copy; more than the record holds is refused.
      if (cjOut > pDevice->cbSettings || (cjOut && !pvOut)) return refused(0);
      if (cjOut) std::memcpy(pvOut, pDevice->pSettings, cjOut);
      return 1;
    case ESC_SET_SETTINGS:
      if (!acceptableSettings(pDevice, cjIn, pvIn)) return refused(0);
      std::memcpy(pDevice->pSettings, pvIn, cjIn);
      return 1;
    case ESC_GET_SETTINGS_SIZE: return pDevice->cbSettings;
    case ESC_ABORT_OUTPUT:
      c.fOutputAbort = TRUE;
      return 1;
    // Gives the number of the open page, or of the next one when none is open: after three started
    // pages that is 3 while the third is open and 4 once it is closed.
    case ESC_GET_PAGE_STATE: return (ULONG)pDevice->cPagesStarted + (c.fPageOpen ? 0 : 1);
    case ESC_WATERMARK_MODE: return watermarkMode(pDevice, cjIn, pvIn);
    case ESC_PAGE_OFFSET:
      if (!pvIn || cjIn != 8) return refused(0);
      return XlPageOffset(XlPdevOf(pDevice), (LONG)readDword(pvIn, 0), (LONG)readDword(pvIn, 4)) ? 1 : 0;
    case ESC_START_PAGE:
      // Read again before StartPage because ESC_SET_SETTINGS replaces the settings record without
      // touching the copy kept in the core.
      c.iInsertedBlankPage = XlCfgIntSetting(pDevice->pInstance, pDevice->pSettings, SET_INSERTED_BLANK_PAGE);
      return XlOps(pDevice)->StartPage(pDevice, pso);
    case ESC_SEND_PAGE: return XlOps(pDevice)->SendPage(pDevice, pso);
    case ESC_XL_COMMENT: return comment(pDevice, cjIn, pvIn);
    case ESC_SET_TOTAL_SHEETS:
      if (!hasInput(cjIn, pvIn, 4)) return refused(XL_ESCAPE_FAILED);
      c.iTotalPhysicalPages = (INT)readDword(pvIn);
      XlSetIntSetting(pDevice, SET_TOTAL_PHYSICAL_PAGES, c.iTotalPhysicalPages);
      return 1;
    case ESC_SET_TOTAL_JOB_PAGES:
      if (!hasInput(cjIn, pvIn, 4)) return refused(XL_ESCAPE_FAILED);
      c.iTotalJobPages = (INT)readDword(pvIn);
      XlSetIntSetting(pDevice, SET_TOTAL_JOB_PAGES, c.iTotalJobPages);
      return 1;
    case ESC_FLUSH_OUTPUT: return flushOutput(pDevice);
    case ESC_INSTRUCTION_PAGE:
      if (!hasInput(cjIn, pvIn, 4)) return refused(XL_ESCAPE_FAILED);
      return instructionPage(pDevice, readDword(pvIn));
    case ESC_SET_PAGE_NUMBERS:
      if (!hasInput(cjIn, pvIn, 8)) return refused(XL_ESCAPE_FAILED);
      // The repeat number lives only in the settings, while the job page number is also kept in
      // the core.
      XlSetIntSetting(pDevice, SET_REPEAT_NUMBER, (INT)readDword(pvIn, 0));
      c.iJobPageNumber = (INT)readDword(pvIn, 4);
      XlSetIntSetting(pDevice, SET_JOB_PAGE_NUMBER, c.iJobPageNumber);
      return 1;
    case ESC_SET_COPY_STATE: {
      if (!hasInput(cjIn, pvIn, 8)) return refused(0);
      DWORD kind = readDword(pvIn, 0);
      INT value = (INT)readDword(pvIn, 4);
      if (kind == 0) {
        c.iCopyNumber = value;
        XlSetIntSetting(pDevice, SET_COPY_NUMBER, value);
      } else if (kind == 1) {
        c.iInsertedBlankPage = value;
        XlSetIntSetting(pDevice, SET_INSERTED_BLANK_PAGE, value);
      } else {
        // An unknown kind changes nothing and returns 0 without going through refused.
        return 0;
      }
      return 1;
    }
    case ESC_QUERY_BANDED: return c.fBanding ? 1 : 0;
    default: return XL_ESCAPE_FAILED;
  }
}
