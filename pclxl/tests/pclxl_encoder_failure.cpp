// Output failure: with the device's failure flag set nothing is written and the output error is raised;
// a write the stream refuses sets the device's flag and later writes are dropped.
#include "pclxl_encoder_fixture.h"

#include "engine/path_builder.h"

namespace {

using enctest::EncoderTest;
using enctest::fx;

BOOL WINAPI refuseWrite(HANDLE, LPVOID, DWORD, LPDWORD pcbWritten) {
  *pcbWritten = 0;
  SetLastError(ERROR_WRITE_FAULT);
  return FALSE;
}

// One of each kind of writer.
void writeSomething(XlEncoder* pEnc) {
  BRUSHOBJ gray{0x404040, nullptr, 0};
  XlSetCursor(pEnc, 10, 10);
  XlSetColorSpaceGray(pEnc);
  XlSetBrushSource(pEnc, &gray);
  XlSetROP3(pEnc, 0x66);
  POINTFIX pts[] = {fx(20, 10), fx(20, 20)};
  XlPutRelPoints(pEnc, pts, 2, XlOp::LineRelPath, FALSE, POINTL{0, 0});
  XlPutBoundingBox(pEnc, 0, 0, 5, 5);
  XlEncoderEndCall(pEnc);
}

class Failure : public EncoderTest {};

TEST_F(Failure, TheDeviceFlagStopsEveryWriteAndRaisesTheOutputError) {
  device->core.fOutputAbort = TRUE;
  XlClearOutputError();
  writeSomething(&enc);
  EXPECT_TRUE(XlOutputError());
  device->core.fOutputAbort = FALSE;
  XlClearOutputError();
  EXPECT_TRUE(take().empty());
  // The cache carried on as if the bytes had gone out.
  EXPECT_EQ(enc.state.bColorSpace, XL_CS_GRAY);
  EXPECT_EQ(enc.state.bRop3, 0x66);
  EXPECT_EQ(enc.xCurrent, 20);
  EXPECT_EQ(enc.yCurrent, 20);
}

TEST_F(Failure, ARefusedWriteSetsTheDeviceFlagAndLaterWritesAreDropped) {
  device.main()->binding.pfnWritePrinter = refuseWrite;
  // More than the stream holds, so it must write out.
  std::vector<POINTFIX> pts;
  for (LONG i = 1; i <= 20000; ++i) pts.push_back(fx(i * 300, 0));
  XlSetCurrentPoint(&enc, 0, 0);
  XlPutRelPoints(&enc, pts.data(), ULONG(pts.size()), XlOp::LineRelPath, FALSE, POINTL{0, 0});
  EXPECT_TRUE(device->core.fOutputAbort);
  EXPECT_TRUE(XlOutputError());

  // The sink takes bytes again, but nothing more is written: there are no retries.
  xltest::attachSink(device.main());
  xltest::g_sink.clear();
  XlClearOutputError();
  writeSomething(&enc);
  EXPECT_TRUE(XlOutputError());
  EXPECT_TRUE(xltest::g_sink.empty());
}

TEST_F(Failure, AnEncoderWithoutADeviceWritesNothing) {
  XlEncoder lone;
  std::memset(&lone, 0, sizeof(lone));
  XlEncoderInit(&lone, nullptr);
  writeSomething(&lone);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(lone.state.bRop3, 0x66);
  XlEncoderFree(&lone);
}

}  // namespace
