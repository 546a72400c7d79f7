// The font queries the text code answers: the glyph mode and the extended text metrics of a device font
// (mode 256), with the answers for short outputs, faces outside the table, other modes and bad devices.
#include "pclxl_text_fixture.h"

namespace txtest {
namespace {

using FontManagement = TextTest;

TEST_F(FontManagement, ExtendedTextMetricsOfADeviceFont) {
  DeviceFontRecord record("Courier", nullptr);
  useDeviceFont(record);
  FONTOBJ* pfo = deviceFont();
  ASSERT_NE(pfo, nullptr);
  const struct {
    const char* name;
    ULONG iFace;
    ULONG iMode;
    ULONG cjOut;
    ULONG answer;
  } cases[] = {
      {"the table's block", 1, 256, 52, 1},   {"a larger output", 1, 256, 60, 1},
      {"a short output", 1, 256, 51, ULONG(-1)}, {"face 0", 0, 256, 52, ULONG(-1)},
      {"a face beyond the table", 2, 256, 52, ULONG(-1)}, {"another mode", 1, 3, 52, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pfo->iFace = c.iFace;
    BYTE out[60];
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(XlFontManagement(&so, pfo, c.iMode, 0, nullptr, c.cjOut, out), c.answer);
    for (int i = 0; i < 52; ++i) EXPECT_EQ(out[i], c.answer == 1 ? BYTE(i + 1) : 0xEE) << i;
    EXPECT_EQ(out[52], 0xEE) << "nothing beyond the block";
  }
}

TEST_F(FontManagement, BadDeviceSurfaceOrFontAnswersZero) {
  DeviceFontRecord record("Courier", nullptr);
  useDeviceFont(record);
  FONTOBJ* pfo = deviceFont();
  BYTE out[52];
  SURFOBJ stranger = {};
  BYTE notADevice[16] = {};
  stranger.dhpdev = reinterpret_cast<DHPDEV>(notADevice + 4);
  const struct {
    const char* name;
    SURFOBJ* pso;
    FONTOBJ* pfo;
  } cases[] = {{"no surface", nullptr, pfo}, {"no font", &so, nullptr}, {"not a device", &stranger, pfo}};
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(XlFontManagement(c.pso, c.pfo, 256, 0, nullptr, sizeof(out), out), 0u) << c.name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.name;
  }
}

TEST_F(FontManagement, GlyphsComeAsBitmaps) {
  EXPECT_EQ(XlGetGlyphMode(so.dhpdev, font()), ULONG(FO_GLYPHBITS));
}

}  // namespace
}  // namespace txtest
