// The JPEG compressor of the image writer: made at enable, destroyed with the device. Its output goes in
// 4096-byte chunks into the device's JPEG staging stream, which is sent after the ReadImage head once the
// image's length is known.
#include <pclxl/config.h>
#include <pclxl/device_internal.h>
#include <pclxl/drawing.h>
#include <pclxl/encoder.h>
#include <pclxl/images.h>

#include <common/pool.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

// The Windows headers already define INT32; the library's own typedef is skipped as for X11.
#define XMD_H
#include <jpeglib.h>
#include <jerror.h>

#include "image_rows.h"

namespace {

constexpr size_t kChunk = 4096;

}  // namespace

// The device's JPEG state.
struct XlImageState {
  jpeg_compress_struct cinfo;
  struct {
    jpeg_error_mgr pub;
    jmp_buf jump;
    long cWarnings;
    long cTraces;
  } err;
  jpeg_destination_mgr dest;
  XlDevice* pDevice;
  JOCTET* pChunk;
  DWORD cbStaged;     // bytes written into the staging stream for the current image
  LONG cRowsFed;
  XlJpegOptions options;
  BOOL fCreated;
};

namespace {

XlImageState* stateOf(j_common_ptr cinfo) {
  return reinterpret_cast<XlImageState*>(reinterpret_cast<BYTE*>(cinfo) - offsetof(XlImageState, cinfo));
}

// A fatal error goes back to the writer's frame; the library is never returned into.
void errorExit(j_common_ptr cinfo) { longjmp(stateOf(cinfo)->err.jump, 1); }

// Warnings and trace messages are counted, never shown.
void emitMessage(j_common_ptr cinfo, int level) {
  XlImageState* s = stateOf(cinfo);
  if (level < 0)
    ++s->err.cWarnings;
  else
    ++s->err.cTraces;
}

void outputMessage(j_common_ptr) {}

void resetErrors(j_common_ptr cinfo) {
  XlImageState* s = stateOf(cinfo);
  s->err.cWarnings = s->err.cTraces = 0;
  cinfo->err->num_warnings = 0;
  cinfo->err->msg_code = 0;
}

BOOL stage(XlImageState* s, const void* p, size_t cb) {
  if (!XlStreamWrite(&s->pDevice->core.jpegStream, p, DWORD(cb))) return FALSE;
  s->cbStaged += DWORD(cb);
  return TRUE;
}

void initDestination(j_compress_ptr cinfo) {
  XlImageState* s = stateOf(reinterpret_cast<j_common_ptr>(cinfo));
  s->pChunk = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                              kChunk));
  cinfo->dest->next_output_byte = s->pChunk;
  cinfo->dest->free_in_buffer = kChunk;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
  XlImageState* s = stateOf(reinterpret_cast<j_common_ptr>(cinfo));
  if (!stage(s, s->pChunk, kChunk)) ERREXIT(cinfo, JERR_FILE_WRITE);
  cinfo->dest->next_output_byte = s->pChunk;
  cinfo->dest->free_in_buffer = kChunk;
  return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
  XlImageState* s = stateOf(reinterpret_cast<j_common_ptr>(cinfo));
  size_t used = kChunk - cinfo->dest->free_in_buffer;
  if (used && !stage(s, s->pChunk, used)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Creates the compressor; FALSE when the library fails. No C++ object lives in this frame.
BOOL createCompressor(XlImageState* s) {
  if (setjmp(s->err.jump)) return FALSE;
  jpeg_create_compress(&s->cinfo);
  s->fCreated = TRUE;
  s->cinfo.dest = &s->dest;
  return TRUE;
}

// Compresses the image; FALSE when the library failed (the compression is abandoned). The rows are copied
// in groups of at most eight into pGroup. No C++ object lives in this frame.
BOOL compress(XlImageState* s, XlImageRows* pRows, INT iComponents, BYTE* pGroup) {
  jpeg_compress_struct* cinfo = &s->cinfo;
  if (setjmp(s->err.jump)) {
    jpeg_abort_compress(cinfo);
    return FALSE;
  }
  cinfo->image_width = JDIMENSION(pRows->cx);
  cinfo->image_height = JDIMENSION(pRows->cy);
  cinfo->input_components = iComponents;
  cinfo->in_color_space = iComponents == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, s->options.iQuality, TRUE);
  cinfo->smoothing_factor = s->options.iSmoothing;
  cinfo->dct_method = s->options.fFastDct ? JDCT_IFAST : JDCT_ISLOW;
  cinfo->write_Adobe_marker = FALSE;
  jpeg_start_compress(cinfo, TRUE);
  JSAMPROW apRows[XL_JPEG_MAX_ROWS_FED];
  for (LONG y = 0; y < pRows->cy;) {
    int n = 0;
    for (; n < XL_JPEG_MAX_ROWS_FED && y < pRows->cy; ++n, ++y) {
      apRows[n] = pGroup + size_t(n) * pRows->cbRow;
      std::memcpy(apRows[n], pRows->row(y), pRows->cbRow);
    }
    s->cRowsFed += LONG(jpeg_write_scanlines(cinfo, apRows, JDIMENSION(n)));
  }
  jpeg_finish_compress(cinfo);
  return TRUE;
}

// The bytes the staging stream holds after its open frame's header.
DWORD heldAfterFrame(const XlStream* pStream) {
  DWORD base = pStream->cFrames ? pStream->aFrames[pStream->cFrames - 1].ibData : 0;
  return pStream->cbHeld > base ? pStream->cbHeld - base : 0;
}

}  // namespace

BOOL XlJpegSetup(XlDevice* pDevice) {
  if (pDevice->core.pImages) return TRUE;
  XlImageState* s = static_cast<XlImageState*>(PoolAlloc(sizeof(XlImageState)));
  if (!s) return XlFail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
  std::memset(static_cast<void*>(s), 0, sizeof(*s));
  s->pDevice = pDevice;
  s->options = XlCfgJpegOptions(pDevice->pInstance, pDevice->pSettings);
  s->cinfo.err = jpeg_std_error(&s->err.pub);
  s->err.pub.error_exit = errorExit;
  s->err.pub.emit_message = emitMessage;
  s->err.pub.output_message = outputMessage;
  s->err.pub.reset_error_mgr = resetErrors;
  s->dest.init_destination = initDestination;
  s->dest.empty_output_buffer = emptyOutputBuffer;
  s->dest.term_destination = termDestination;
  if (!createCompressor(s)) {
    if (s->fCreated) jpeg_destroy_compress(&s->cinfo);
    PoolFree(s);
    // The library fails its creation only for want of memory.
    return XlFail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
  }
  pDevice->core.pImages = s;
  return TRUE;
}

void XlJpegRelease(XlDevice* pDevice) {
  XlImageState* s = pDevice->core.pImages;
  if (!s) return;
  if (s->fCreated) jpeg_destroy_compress(&s->cinfo);
  PoolFree(s);
  pDevice->core.pImages = nullptr;
}

BOOL XlJpegWriteRows(XlDevice* pDevice, XlImageRows* pRows, INT iComponents, BYTE* pGroup) {
  XlDevicePrivate& c = pDevice->core;
  XlImageState* s = c.pImages;
  if (!s && !XlJpegSetup(pDevice)) {
    c.fOutputAbort = TRUE;
    return FALSE;
  }
  s = c.pImages;
  XlStream* pStaging = &c.jpegStream;
  const DWORD cbHeldBefore = pStaging->cbHeld;
  s->cbStaged = 0;
  s->cRowsFed = 0;
  BOOL ok = compress(s, pRows, iComponents, pGroup);
  if (!ok) {
    // The partial data never goes out.
    if (pStaging->cbHeld > cbHeldBefore) pStaging->cbHeld = cbHeldBefore;
    c.fOutputAbort = TRUE;
    return FALSE;
  }
  DWORD cbData = heldAfterFrame(pStaging);
  XlReadImage(pDevice, 0, s->cRowsFed, XL_COMPRESS_JPEG, FALSE);
  XlPutDataLength(&c.encoder, cbData);
  if (!XlStreamFlush(&c.mainStream, TRUE)) c.fOutputAbort = TRUE;
  if (!XlStreamFlush(pStaging, TRUE)) c.fOutputAbort = TRUE;
  XlEndImage(pDevice);
  return !c.fOutputAbort;
}
