// The band device's dithering: halftoning by the engine without a dither set, a one-bit tile of the
// chosen cell with one.
#include "xl_paths_fixture.h"

#include <cstring>

namespace {

using namespace pathtest;

// A dither set as the model's resolution data lays it out.
#pragma pack(push, 1)
struct DitherSet {
  BYTE cyCell, cxCell, cbRow, cbCell;
  const BYTE* pLevelMap;
  BYTE unused[8];
  const BYTE* pCells;
};
#pragma pack(pop)
static_assert(sizeof(DitherSet) == 20);

class Dither : public PathsTest {
 protected:
  ULONG dither(ULONG rgb, ULONG* pTile) {
    return slot<PFN_Dither>(CORE_SLOT_DITHER_COLOR)(surface()->dhpdev, DM_DEFAULT, rgb, pTile);
  }
};

TEST_F(Dither, WithoutADitherSetTheEngineHalftones) {
  open(kBandMode);
  ASSERT_EQ((*device)->core.pDitherCell, nullptr) << "the shipped models define no dither sets";
  ULONG tile[32 * 32];
  for (ULONG rgb : {0x000000u, 0xFFFFFFu, 0x808080u, 0x0000FFu, 0x123456u})
    EXPECT_EQ(dither(rgb, tile), ULONG(DCR_HALFTONE)) << std::hex << rgb;
}

TEST_F(Dither, TheVectorDeviceAlwaysHalftones) {
  open(kVectorMode);
  ULONG tile[32 * 32];
  EXPECT_EQ(dither(0x808080, tile), ULONG(DCR_HALFTONE));
}

TEST_F(Dither, ADitherSetGivesTheCellsTileWithItsBitsInverted) {
  open(kBandMode);
  // Cells of 2 rows by 3 columns; level 0 lights everything, level 1 is the pattern below. Light colours
  // (ink below half) take level 0, dark ones level 1.
  BYTE levels[256];
  for (int i = 0; i < 256; ++i) levels[i] = i < 128 ? 0 : 1;
  const BYTE cells[] = {0xE0, 0xE0, 0xA0, 0x40};  // level 0: 111 / 111; level 1: 101 / 010
  DitherSet set = {2, 3, 1, 2, levels, {}, cells};
  (*device)->core.pDitherCell = reinterpret_cast<const BYTE*>(&set);

  // The tile is 32 x 32 bits; every bit where the cell's bit is clear is set, the rest are cleared.
  ULONG tile[32];
  std::memset(tile, 0xA5, sizeof(tile));
  ASSERT_EQ(dither(0x000000, tile), ULONG(DCR_DRIVER));
  const BYTE* bytes = reinterpret_cast<const BYTE*>(tile);
  const BYTE even[4] = {0x49, 0x24, 0x92, 0x49};  // columns where the cell row 101 is clear: 010 010 ...
  const BYTE odd[4] = {0xB6, 0xDB, 0x6D, 0xB6};   // 010 inverted: 101 101 ...
  for (int row = 0; row < 32; ++row)
    EXPECT_EQ(std::memcmp(bytes + 4 * row, row % 2 ? odd : even, 4), 0) << "row " << row;

  std::memset(tile, 0xA5, sizeof(tile));
  ASSERT_EQ(dither(0xFFFFFF, tile), ULONG(DCR_DRIVER));
  for (size_t i = 0; i < sizeof(tile); ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;

  // The gray goes through the tone table first: inverted, black takes the light level.
  BYTE* tone = (*device)->core.encoder.abTone;
  for (int i = 0; i < 256; ++i) tone[i] = BYTE(255 - i);
  std::memset(tile, 0xA5, sizeof(tile));
  ASSERT_EQ(dither(0x000000, tile), ULONG(DCR_DRIVER));
  for (size_t i = 0; i < sizeof(tile); ++i) EXPECT_EQ(bytes[i], 0) << "inverted tones, byte " << i;
  for (int i = 0; i < 256; ++i) tone[i] = BYTE(i);

  EXPECT_EQ(dither(0x000000, nullptr), ULONG(DCR_HALFTONE)) << "no buffer";
  set.pCells = nullptr;
  EXPECT_EQ(dither(0x000000, tile), ULONG(DCR_HALFTONE)) << "no cells";
  (*device)->core.pDitherCell = nullptr;
}

}  // namespace
