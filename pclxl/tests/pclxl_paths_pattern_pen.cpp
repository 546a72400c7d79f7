// A wide line drawn with a hatched pen through the engine's stroke dispatch onto the vector device: the
// device refuses the hatched pen, the engine widens the line into a fill, and the fill comes out with
// the hatch defined as its brush pattern, in a stream the dump reads without a finding.
#include "xl_paths_fixture.h"

#include "engine/brush.h"
#include "engine/dispatch.h"
#include "engine/surface.h"
#include "engine/xform_object.h"
#include "engine/xlate.h"

namespace {

using namespace pathtest;

class PatternPen : public xltest::DeviceTest {};

TEST_F(PatternPen, AHatchedGeometricPenBecomesAFilledPathWithItsPattern) {
  xltest::EnableInstance instance;
  std::vector<BYTE> dm = instance.devmode();
  reinterpret_cast<DriverDevmode*>(dm.data())->iGraphicsMode = kVectorMode;
  // The engine calls the core through the entries a graphics DLL would hand it.
  void** core = XlGetFuncTable(nullptr);
  DRVFN fns[] = {
      {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(core[CORE_SLOT_REALIZE_BRUSH])},
      {INDEX_DrvStrokePath, reinterpret_cast<PFN>(core[CORE_SLOT_STROKE_PATH])},
      {INDEX_DrvFillPath, reinterpret_cast<PFN>(core[CORE_SLOT_FILL_PATH])},
      {INDEX_DrvPaint, reinterpret_cast<PFN>(core[CORE_SLOT_PAINT])},
      {INDEX_DrvBitBlt, reinterpret_cast<PFN>(core[CORE_SLOT_BITBLT])},
  };
  DRVENABLEDATA table = {DDI_DRIVER_VERSION_NT5, sizeof(fns) / sizeof(fns[0]), fns};
  HDEV hdev = qv::engine::createDevice(&table);
  GDIINFO gdi = {};
  DEVINFO info = {};
  void* pdev = XlEnablePDEV(instance.get(), reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, 0, nullptr, sizeof(gdi),
                            reinterpret_cast<ULONG*>(&gdi), sizeof(info), &info, hdev, nullptr, nullptr);
  ASSERT_NE(pdev, nullptr);
  qv::engine::setDeviceInstance(hdev, static_cast<DHPDEV>(pdev));
  XlCompletePDEV(pdev, hdev);
  HSURF hsurf = XlEnableSurface(pdev);
  ASSERT_NE(hsurf, nullptr);
  SURFOBJ* pso = EngLockSurface(hsurf);
  ASSERT_NE(pso, nullptr);
  XlDevice* pDevice = XlDeviceFromPdev(pdev);

  pDevice->core.binding.dwState = SPL_STATE_NONE;
  ASSERT_TRUE(XlStartDoc(pso, const_cast<LPWSTR>(u"Job"), 1));
  xltest::attachSink(&pDevice->core.mainStream);
  ASSERT_TRUE(XlStartPage(pso));
  XlStreamFlush(&pDevice->core.mainStream, TRUE);
  xltest::g_sink.clear();

  ULONG colours[2] = {0xFFFFFF, 0x000000};  // background, hatch lines
  XLATEOBJ* pxlo = qv::engine::createTableXlate(colours, 2, pso->iBitmapFormat);
  qv::engine::BrushDesc desc;
  desc.iHatch = HS_CROSS;
  desc.xlate = pxlo;
  desc.target = pso;
  BRUSHOBJ* pbo = qv::engine::createBrush(desc);
  ASSERT_NE(pbo, nullptr);
  qv::EnginePath path;
  path.moveTo(fx(100, 100));
  path.lineTo(fx(400, 120));
  path.lineTo(fx(300, 300));
  qv::EngineClip clip;
  clip.setTrivial(RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy});
  qv::EngineXform xform;
  LINEATTRS la = {};
  la.fl = LA_GEOMETRIC;
  la.iJoin = JOIN_ROUND;
  la.iEndCap = ENDCAP_ROUND;
  la.elWidth.e = 12.0f;
  POINTL origin = {0, 0};
  EXPECT_TRUE(qv::engine::ddiStrokePath(pso, path.pathObj(), clip.clipObj(), xform.xformObj(), pbo, &origin, &la,
                                        kCopyPen));

  XlStreamFlush(&pDevice->core.mainStream, TRUE);
  Bytes body(xltest::g_sink.begin(), xltest::g_sink.end());
  Bytes stream = pxltest::Stream().xlStart().bytes;
  if (body.size() >= 12 && body[8] == 0xD1 && body[9] == 0xAD) {
    std::string head = xltest::header(SPLCMD_DATA, DWORD(stream.size()));
    stream.insert(stream.begin(), head.begin(), head.end());
  }
  stream.insert(stream.end(), body.begin(), body.end());
  pxldump::Dump d = pxldump::decode(stream);
  EXPECT_FALSE(d.malformed) << d.error;
  EXPECT_EQ(d.countDiagnostics(), 0u) << pxldump::format(d);
  EXPECT_EQ(d.countOperators("BeginRastPattern"), 1u) << pxldump::format(d);
  EXPECT_EQ(d.countOperators("EndRastPattern"), 1u);
  EXPECT_GE(d.countOperators("PaintPath"), 1u);
  // The pattern is the brush of the fill; the pen is none, never a pattern.
  const std::vector<const pxldump::Item*> brushes = d.operators("SetBrushSource");
  ASSERT_FALSE(brushes.empty());
  EXPECT_EQ(brushes.back()->number("PatternSelectID", -1), firstValue(d, "BeginRastPattern", "PatternDefineID"))
      << pxldump::format(d);
  EXPECT_LT(d.firstOperator("EndRastPattern")->offset, brushes.back()->offset);
  for (const pxldump::Item* pen : d.operators("SetPenSource")) EXPECT_EQ(pen->attribute("PatternSelectID"), nullptr);
  EXPECT_EQ(d.countOperators("SetPenWidth"), 0u) << "nothing was stroked";

  qv::engine::deleteBrush(pbo);
  qv::engine::deleteXlate(pxlo);
  EngUnlockSurface(pso);
  XlDisableSurface(pdev);
  XlDisablePDEV(pdev);
  qv::engine::deleteDevice(hdev);
}

}  // namespace
