// The path and brush entries of the function table: the device check of each, and the mix that draws
// nothing.
#include "xl_paths_fixture.h"

namespace {

using namespace pathtest;

// Calls six entries of the function table with valid arguments except for the one thing under
// test: a damaged device, a mix that draws nothing, or a device in band mode. A single helper
// builds the arguments for each slot, and the tests compare its result, the last error and the
// bytes written. The result type is ULONG so that TRUE, FALSE and DDI_ERROR can be told apart.
class Entries : public PathsTest {
 protected:
  // Calls the entry of the slot with the surface and the mix given, the rest valid.
  ULONG call(int index, SURFOBJ* pso, MIX mix = pathtest::kCopyPen) {
    BRUSHOBJ brush = pathtest::solid(0);
    POINTL origin = {0, 0};
    LINEATTRS la = {};
    la.elWidth.l = 1;
    ULONG tile[64];
    switch (index) {
      case CORE_SLOT_REALIZE_BRUSH:
        return slot<PFN_Realize>(index)(&brush, pso, nullptr, nullptr, nullptr, HS_CROSS);
      case CORE_SLOT_DITHER_COLOR:
        // This entry takes the device handle and not the surface, so a missing surface is passed
        // on as a null handle.
        return slot<PFN_Dither>(index)(pso ? pso->dhpdev : nullptr, DM_DEFAULT, 0, tile);
      case CORE_SLOT_PAINT: return slot<PFN_Paint>(index)(pso, clip.clipObj(), &brush, &origin, mix);
      case CORE_SLOT_STROKE_PATH:
        return slot<PFN_Stroke>(index)(pso, path.pathObj(), nullptr, nullptr, &brush, &origin, &la, mix);
      case CORE_SLOT_FILL_PATH:
        return slot<PFN_Fill>(index)(pso, path.pathObj(), nullptr, &brush, &origin, mix, FP_ALTERNATEMODE);
      // Stroke-and-fill is the one slot of kSlots left for the default branch.
      default:
        return slot<PFN_StrokeFill>(index)(pso, path.pathObj(), nullptr, nullptr, &brush, &la, &brush, &origin, mix,
                                           FP_ALTERNATEMODE);
    }
  }

  void SetUp() override {
    PathsTest::SetUp();
    pathtest::polygon(path, {{10, 10}, {50, 10}, {50, 40}});
    pathtest::complexClip(clip, {{0, 0, 20, 20}, {30, 30, 60, 60}});
  }

  qv::EnginePath path;
  qv::EngineClip clip;
};

const int kSlots[] = {CORE_SLOT_REALIZE_BRUSH, CORE_SLOT_DITHER_COLOR, CORE_SLOT_PAINT,
                      CORE_SLOT_STROKE_PATH,   CORE_SLOT_FILL_PATH,    CORE_SLOT_STROKE_AND_FILL_PATH};

TEST_F(Entries, EveryEntryRefusesAMissingOrDamagedDevice) {
  open();
  enum class Damage { NoSurface, NoDevice, FirstSignature, ClosingSignature };
  for (Damage damage : {Damage::NoSurface, Damage::NoDevice, Damage::FirstSignature, Damage::ClosingSignature}) {
    for (int index : kSlots) {
      // The surface is copied so that clearing its device handle leaves the real one intact.
      SURFOBJ so = *surface();
      SURFOBJ* pso = &so;
      XlDevice* pDevice = device->get();
      if (damage == Damage::NoSurface) pso = nullptr;
      if (damage == Damage::NoDevice) so.dhpdev = nullptr;
      // Flipping one bit is enough to break a signature. This changes the real device, which is
      // why both words are restored right after the call.
      if (damage == Damage::FirstSignature) pDevice->dwSignature ^= 1;
      if (damage == Damage::ClosingSignature) pDevice->dwSignature2 ^= 1;
      SetLastError(0);
      ULONG result = call(index, pso);
      pDevice->dwSignature = pDevice->dwSignature2 = PDEV_SIGNATURE;
      bool stroking = index == CORE_SLOT_STROKE_PATH || index == CORE_SLOT_STROKE_AND_FILL_PATH;
      // For the stroking entries FALSE would ask the engine to draw the path itself, so a bad
      // device is reported as DDI_ERROR.
      EXPECT_EQ(result, stroking ? ULONG(DDI_ERROR) : ULONG(FALSE)) << "slot " << index << " case " << int(damage);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << "slot " << index << " case " << int(damage);
    }
  }
  EXPECT_TRUE(take().empty());
}

TEST_F(Entries, TheNopMixDrawsNothingAndSucceeds) {
  open();
  for (int index : {CORE_SLOT_PAINT, CORE_SLOT_STROKE_PATH, CORE_SLOT_FILL_PATH, CORE_SLOT_STROKE_AND_FILL_PATH}) {
    // Both bytes of 0x0B0B, foreground and background, are R2_NOP. TRUE tells the engine the call
    // is done, so it does not draw either.
    EXPECT_EQ(call(index, surface(), 0x0B0B), ULONG(TRUE)) << "slot " << index;
    EXPECT_TRUE(take().empty()) << "slot " << index;
  }
  // Any other mix draws.
  EXPECT_EQ(call(CORE_SLOT_FILL_PATH, surface(), 0x0B0D), ULONG(TRUE));
  EXPECT_EQ(dump().countOperators("PaintPath"), 1u);
}

TEST_F(Entries, TheBandDeviceLeavesPathsToTheEngine) {
  open(pathtest::kBandMode);
  for (int index : {CORE_SLOT_PAINT, CORE_SLOT_STROKE_PATH, CORE_SLOT_FILL_PATH, CORE_SLOT_STROKE_AND_FILL_PATH})
    EXPECT_EQ(call(index, surface()), ULONG(FALSE)) << "slot " << index;
  EXPECT_TRUE(take().empty());
}

}  // namespace
