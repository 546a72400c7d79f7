// The blit tests' device: an enabled device whose engine device calls the core's own table entries back
// (CopyBits counted), its surface locked, a page open to the test sink; and small engine bitmaps.
#pragma once

#include <gtest/gtest.h>

#include <pxldump/dump.h>
#include <pxldump/images.h>

#include <pclxl/encoder.h>
#include <pclxl/drawing.h>
#include <pclxl/images.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/xlate.h"
#include "stream_builder.h"
#include "xl_device_fixture.h"
#include "xl_dump_fixture.h"

namespace blittest {

using pxltest::Bytes;

// Opens a device with a page and decodes what drawing calls write to it. A test calls open(),
// draws on surface() through an entry taken from slot(), and reads the output with dump() or
// images(). Both readers drain the main stream's sink, so a second call sees only newer output.
// The engine device holds the same table entries, except that CopyBits passes through a counting
// wrapper whose globals are shared by the tests of the process. close() runs from TearDown and
// releases things in the reverse of the order open() made them.
constexpr INT kVectorMode = 1;
constexpr INT kBandMode = 0;

inline int g_copyBitsCalls = 0;
// Source format of the latest counted call, or 0, which is no BMF_ value, when it had no source.
// open() resets the count but not this, so read it only after the count has risen.
inline ULONG g_copyBitsFormat = 0;

// The entries of the core's function table.
typedef BOOL(APIENTRY* CopyBitsFn)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
typedef BOOL(APIENTRY* BitBltFn)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                                 POINTL*, ROP4);
typedef BOOL(APIENTRY* StretchBltFn)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                                     RECTL*, RECTL*, POINTL*, ULONG);
typedef BOOL(APIENTRY* StretchBltROPFn)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                                        RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD);
typedef BOOL(APIENTRY* GradientFillFn)(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG, RECTL*, POINTL*,
                                       ULONG);

// The cast is unchecked: F has to match the signature of the entry at that index, except where the
// pointer is only stored as a PFN.
template <typename F>
F slot(int index) {
  return reinterpret_cast<F>(XlGetFuncTable(nullptr)[index]);
}

// The core's CopyBits, counted: the engine's callbacks come through here.
inline BOOL APIENTRY countedCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                     RECTL* prclDest, POINTL* pptlSrc) {
  // Counted before forwarding, so a call that the core's entry fails is included.
  ++g_copyBitsCalls;
  g_copyBitsFormat = psoSrc ? psoSrc->iBitmapFormat : 0;
  return slot<CopyBitsFn>(CORE_SLOT_COPYBITS)(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
}

// An engine bitmap, top-down, deleted with the object.
class Bitmap {
 public:
  Bitmap(ULONG format, LONG cx, LONG cy) {
    h_ = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr));
    so_ = h_ ? EngLockSurface(h_) : nullptr;
  }
  ~Bitmap() {
    if (so_) EngUnlockSurface(so_);
    if (h_) EngDeleteSurface(h_);
  }
  SURFOBJ* get() const { return so_; }
  BYTE* row(LONG y) const { return static_cast<BYTE*>(so_->pvScan0) + y * so_->lDelta; }
  void fill(BYTE b) {
    // lDelta is signed and row() steps by it as it stands, but a byte count has to be positive.
    // The fill covers each row's alignment bytes too.
    for (LONG y = 0; y < so_->sizlBitmap.cy; ++y) std::memset(row(y), b, size_t(std::abs(so_->lDelta)));
  }

 private:
  HSURF h_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

class BlitTest : public xltest::DeviceTest {
 protected:
  void TearDown() override {
    close();
    xltest::DeviceTest::TearDown();
  }

  // Enables a device of the graphics mode (settings adjusted first), enables its surface and opens a page.
  void open(INT graphicsMode, const std::function<void(DriverDevmode*)>& adjust = {}) {
    g_copyBitsCalls = 0;
    std::vector<BYTE> dm = instance.devmode();
    DriverDevmode* p = reinterpret_cast<DriverDevmode*>(dm.data());
    p->iGraphicsMode = graphicsMode;
    p->iDeviceHalftone = 0;
    // Runs after the defaults above, so a test can override the halftone setting or even the mode.
    if (adjust) adjust(p);
    DRVFN functions[] = {
        {INDEX_DrvBitBlt, slot<PFN>(CORE_SLOT_BITBLT)},
        {INDEX_DrvCopyBits, reinterpret_cast<PFN>(countedCopyBits)},
        {INDEX_DrvStretchBlt, slot<PFN>(CORE_SLOT_STRETCHBLT)},
        {INDEX_DrvStretchBltROP, slot<PFN>(CORE_SLOT_STRETCHBLT_ROP)},
        {INDEX_DrvGradientFill, slot<PFN>(CORE_SLOT_GRADIENT_FILL)},
        {INDEX_DrvStrokePath, slot<PFN>(CORE_SLOT_STROKE_PATH)},
        {INDEX_DrvFillPath, slot<PFN>(CORE_SLOT_FILL_PATH)},
        {INDEX_DrvPaint, slot<PFN>(CORE_SLOT_PAINT)},
        {INDEX_DrvRealizeBrush, slot<PFN>(CORE_SLOT_REALIZE_BRUSH)},
    };
    DRVENABLEDATA table = {DDI_DRIVER_VERSION_NT5, ULONG(std::size(functions)), functions};
    // The engine device comes first because XlEnablePDEV takes its handle. The new pdev is then
    // tied back to it before the surface is enabled.
    hdev_ = qv::engine::createDevice(&table);
    pdev_ = XlEnablePDEV(instance.get(), reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, 0, nullptr, sizeof(gdi_),
                         reinterpret_cast<ULONG*>(&gdi_), sizeof(info_), &info_, hdev_, nullptr, nullptr);
    // A failed ASSERT returns from open() alone and the test body carries on, with the later
    // handles still null.
    ASSERT_NE(pdev_, nullptr);
    qv::engine::setDeviceInstance(hdev_, static_cast<DHPDEV>(pdev_));
    XlCompletePDEV(pdev_, hdev_);
    hsurf_ = XlEnableSurface(pdev_);
    ASSERT_NE(hsurf_, nullptr);
    so_ = EngLockSurface(hsurf_);
    XlDevice* d = device();
    d->core.binding.dwState = SPL_STATE_NONE;
    ASSERT_TRUE(XlStartDoc(so_, const_cast<LPWSTR>(u"Job"), 1));
    for (XlStream* s : {&d->core.mainStream, &d->core.jpegStream, &d->core.overlayStream}) xltest::attachSink(s);
    ASSERT_TRUE(XlStartPage(so_));
    // Drops what opening the page wrote, so the first dump() holds only the test's own drawing.
    take();
  }
  void close() {
    // The null checks let this run twice, or after an open() that stopped partway. The lock goes
    // before its surface, and the engine device goes last because the pdev was enabled with its
    // handle.
    if (so_) EngUnlockSurface(so_);
    so_ = nullptr;
    if (pdev_) {
      XlDisableSurface(pdev_);
      XlDisablePDEV(pdev_);
    }
    pdev_ = nullptr;
    if (hdev_) qv::engine::deleteDevice(hdev_);
    hdev_ = nullptr;
  }
  // Makes the open device take colour, as a colour model's would.
  void makeColour() {
    device()->core.fColour = TRUE;
    device()->core.encoder.fColour = TRUE;
  }

  XlDevice* device() { return XlDeviceFromPdev(pdev_); }
  SURFOBJ* surface() { return so_; }
  XlEncoder* enc() { return &device()->core.encoder; }

  Bytes take() { return xltest::takeSink(&device()->core.mainStream); }
  pxldump::Dump dump() {
    // The test's bytes start in the middle of a page, so the decoder is given a fresh stream start
    // to read them after.
    Bytes prefix = pxltest::Stream().xlStart().bytes;
    Bytes body = take();
    Bytes stream;
    // The size test comes first so that bytes 8 and 9 exist. An empty body counts as unframed and
    // decodes as the prefix alone.
    if (body.size() >= 12 && body[8] == 0xD1 && body[9] == 0xAD) {
      // Framed output: the prefix goes in a data record of its own.
      std::string head = xltest::header(SPLCMD_DATA, DWORD(prefix.size()));
      stream.assign(head.begin(), head.end());
    }
    stream.insert(stream.end(), prefix.begin(), prefix.end());
    stream.insert(stream.end(), body.begin(), body.end());
    pxldump::Dump d = pxldump::decode(stream);
    // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT; a
    // malformed dump is reported and still returned.
    EXPECT_FALSE(d.malformed) << d.error << "\n" << pxldump::format(d);
    return d;
  }
  // The images written since the last look, with the dump they came from.
  std::vector<pxldump::Image> images(pxldump::Dump* pDump = nullptr) {
    pxldump::Dump d = dump();
    std::vector<pxldump::Image> out = pxldump::images(d);
    for (const auto& image : out) EXPECT_EQ(image.error, "");
    // Handed out here because the sink is already drained: a dump() call after images() would not
    // see these bytes.
    if (pDump) *pDump = d;
    return out;
  }

  xltest::EnableInstance instance;
  GDIINFO gdi_ = {};
  DEVINFO info_ = {};
  void* pdev_ = nullptr;
  HDEV hdev_ = nullptr;
  HSURF hsurf_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

}  // namespace blittest
