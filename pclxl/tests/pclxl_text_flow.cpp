// The text call's steps around the run: argument checks, the opaque rectangle, all text to black by the
// model's table and gray limit (the brush put back afterwards), white for colour index 1 on one-bit
// output, the watermark ROP, outlined watermark text and the extra rectangles.
#include "pclxl_text_fixture.h"

#include <pclxl/device_internal.h>
#include <settings/model.h>

namespace txtest {
namespace {

using Flow = TextTest;

// The options the tests' model item answers with, and the item hook.
CoreOptions g_options;
// The hook hands out the address of this pointer, not of the options, so the pointer has to
// outlive the calls that read the item.
const CoreOptions* g_pOptions = &g_options;
// Only the core options are replaced; every other item goes to the regular service, so the rest of
// the model stays real. Since the answer points at g_options, a test can change fields there
// between calls.
const void* optionsItem(const DriverInstance* pInstance, const ModelRecord* pModel, INT item) {
  if (item == MODEL_ITEM_CORE_OPTIONS) return &g_pOptions;
  return CfgGetModelItemService(pInstance, pModel, item);
}

// The named attribute's first number on the last operator of that name before the first Text-like
// operator, -1 when there is none.
double lastBefore(const pxldump::Dump& d, const char* op, const char* attribute, const char* until = "Text") {
  // An operator without the attribute does not reset the value: a SetBrushSource carrying only
  // NullBrush leaves an earlier GrayLevel standing. If the stop operator never appears, the whole
  // dump is searched.
  double value = -1;
  for (const pxldump::Item* it : d.operators()) {
    if (it->name() == until) break;
    if (it->name() == op && it->value(attribute)) value = it->number(attribute);
  }
  return value;
}

TEST_F(Flow, MissingArgumentsAndBadDevicesAreRefused) {
  DeviceFontRecord record("Courier", nullptr);
  useDeviceFont(record);
  FONTOBJ* pfo = font();
  // The table on the device holds a single font, so face 2 lies past its end.
  FONTOBJ* beyond = deviceFont(0.05, 2);
  STROBJ* pstro = string(row({36}, 10, 10, 0));
  SURFOBJ stranger = {};
  BYTE notADevice[16] = {};
  // The handle points into a plain byte array, so the call has to recognise that no device is
  // behind it.
  stranger.dhpdev = reinterpret_cast<DHPDEV>(notADevice + 4);
  const struct {
    const char* name;
    SURFOBJ* pso;
    STROBJ* pstro;
    FONTOBJ* pfo;
    CLIPOBJ* pco;
  } cases[] = {{"no surface", nullptr, pstro, pfo, &clip}, {"no string", &so, nullptr, pfo, &clip},
               {"no font", &so, pstro, nullptr, &clip},    {"no clip", &so, pstro, pfo, nullptr},
               {"not a device", &stranger, pstro, pfo, &clip}, {"a face beyond the table", &so, pstro, beyond, &clip}};
  for (const auto& c : cases) {
    // Clearing the code first makes sure that the error seen belongs to this case and not to the
    // one before.
    SetLastError(0);
    EXPECT_FALSE(XlTextOut(c.pso, c.pstro, c.pfo, c.pco, nullptr, nullptr, &fore, &back, nullptr, 0x0D0D)) << c.name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.name;
  }
  // None of the refused calls may leave a partial command in the stream.
  EXPECT_TRUE(take().empty());
}

TEST_F(Flow, OpaqueRectangleIsFilledBeforeTheText) {
  RECTL opaque = {5, 6, 205, 56};
  ASSERT_TRUE(textOut(string(row({36, 37}, 10, 50, 20)), font(), nullptr, &opaque));
  pxldump::Dump d = dump();
  const pxldump::Item* rect = d.firstOperator("Rectangle");
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->value("BoundingBox")->numbers, (std::vector<double>{5, 6, 205, 56}));
  std::vector<std::string> names = d.operatorNames();
  auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_LT(at("Rectangle"), at("Text"));
  // ROP 0xF0 copies the brush alone, which suits a plain fill; 0xFC combines brush and source.
  // Both values are read just before their own operator, so a ROP left over from the fill would
  // show at the text.
  EXPECT_EQ(lastBefore(d, "SetROP", "ROP3", "Rectangle"), 0xF0);
  EXPECT_EQ(lastBefore(d, "SetROP", "ROP3"), 0xFC) << "the text paints with its own ROP";
  EXPECT_EQ(lastBefore(d, "SetBrushSource", "GrayLevel", "Rectangle"), 255) << "the opaque brush";
}

TEST_F(Flow, AllTextToBlackFollowsTheTableAndTheGrayLimit) {
  // The setting is the index into the table, whose entry says whether text turns black: 0 keeps
  // the colour, 1 changes it.
  const INT table[2] = {0, 1};
  // Starting from the model's real options keeps the fields the cases do not set at valid values.
  g_options = *XlCfgCoreOptions(instance.get());
  instance->pfnGetModelItem = optionsItem;
  // With the table the limit of 254 counts: gray 128 is within it and becomes 0, while white, 255,
  // is beyond it and stays. Without the table the limit is not applied, so white becomes 0 as
  // well.
  const struct {
    const char* name;
    const INT* pTable;
    INT setting;
    ULONG colour;
    double gray;  // written as the text's brush
  } cases[] = {
      {"table, on, a gray within the limit", table, 1, 0x808080, 0},
      {"table, on, white beyond the limit", table, 1, 0xFFFFFF, 255},
      {"table, off", table, 0, 0x808080, 128},
      {"no table, on, any colour", nullptr, 1, 0xFFFFFF, 0},
      {"no table, off", nullptr, 0, 0xFFFFFF, 255},
  };
  FONTOBJ* pfo = font();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_options.pTextToBlack = c.pTable;
    g_options.iTextToBlackLimit = 254;
    XlSetIntSetting(dev(), SET_ALL_TEXT_TO_BLACK, c.setting);
    fore.iSolidColor = c.colour;
    // Ending the page and starting another drops what the previous case left in force, so that
    // each case writes its own brush.
    XlTextPageEnd(dev());
    XlEncoderStartPage(&device->core.encoder, FALSE, 600, 0, 0);
    ASSERT_TRUE(textOut(string(row({36, 37}, 10, 50, 20)), pfo));
    EXPECT_EQ(lastBefore(dump(), "SetBrushSource", "GrayLevel"), c.gray);
    EXPECT_EQ(fore.iSolidColor, c.colour) << "the engine's brush is put back";
  }
}

TEST_F(Flow, ColourIndexOneIsWhiteOnOneBitOutput) {
  device->core.iRenderMode = XL_RENDER_RASTER;
  // Taken as an RGB colour, 1 would be almost black, so 255 shows that it was read as a colour
  // index.
  fore.iSolidColor = 1;
  ASSERT_TRUE(textOut(string(row({36}, 10, 50, 0)), font()));
  EXPECT_EQ(lastBefore(dump(), "SetBrushSource", "GrayLevel"), 255);
  EXPECT_EQ(fore.iSolidColor, 1u);
}

TEST_F(Flow, WatermarkModesChooseTheRopAndTheOutline) {
  // ROP2 13 is R2_COPYPEN and 9 is R2_MASKPEN. The first becomes 0xFC, brush or source; the second
  // becomes 0xA8, the same result ANDed with the page. Outline mode needs a pen width: without
  // one, mode 10 draws ordinary text with the mask ROP.
  const struct {
    const char* name;
    DWORD mode, penWidth, rop2;
    double rop3;
    double penWidthWritten;  // -1: none
    std::vector<std::string> paint;
  } cases[] = {
      {"no watermark", 0, 0, 13, 0xFC, -1, {"Text"}},
      {"watermark with R2_MASKPEN", 1, 0, 9, 0xA8, -1, {"Text"}},
      {"outline mode without a pen width", 10, 0, 9, 0xA8, -1, {"Text"}},
      {"outline mode with pen 10", 10, 10, 13, 0xFC, 8, {"TextPath", "PaintPath"}},
  };
  FONTOBJ* pfo = font();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device->core.dwWatermarkMode = c.mode;
    device->core.dwWatermarkPenWidth = c.penWidth;
    // The mix holds the foreground ROP2 in its low byte and the background one in the next, so 9
    // gives 0x0909.
    device->core.dwWatermarkRop2 = c.rop2 | c.rop2 << 8;
    XlEncoderStartPage(&device->core.encoder, FALSE, 600, 0, 0);
    device->core.encoder.state.bRop3 = 0;  // so that every ROP is written
    ASSERT_TRUE(textOut(string(row({36, 37}, 10, 50, 20)), pfo));
    pxldump::Dump d = dump();
    // The first expected operator also marks where the state is read: TextPath for outlines, Text
    // otherwise.
    const char* paint = c.paint[0].c_str();
    EXPECT_EQ(lastBefore(d, "SetROP", "ROP3", paint), c.rop3);
    EXPECT_EQ(lastBefore(d, "SetPenWidth", "PenWidth", paint), c.penWidthWritten);
    std::vector<std::string> names = d.operatorNames();
    auto from = std::find(names.begin(), names.end(), c.paint[0]);
    ASSERT_NE(from, names.end());
    // PaintPath has to follow TextPath directly.
    EXPECT_EQ(std::vector<std::string>(from, from + c.paint.size()), c.paint);
    if (c.penWidth) {
      EXPECT_EQ(d.countOperators("Text"), 0u);
      EXPECT_EQ(lastBefore(d, "SetBrushSource", "NullBrush", paint), 0) << "outlines are not filled";
    }
  }
}

TEST_F(Flow, ExtraRectanglesGoUpToTheEmptyOne) {
  // The third rectangle is empty and ends the list. The fourth is not empty, so reading past the
  // end would show as a third Rectangle.
  RECTL extra[] = {{10, 60, 100, 62}, {10, 40, 100, 42}, {0, 0, 0, 0}, {1, 2, 3, 4}};
  ASSERT_TRUE(textOut(string(row({36, 37}, 10, 50, 20)), font(), extra));
  pxldump::Dump d = dump();
  std::vector<const pxldump::Item*> rects = d.operators("Rectangle");
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0]->value("BoundingBox")->numbers, (std::vector<double>{10, 60, 100, 62}));
  EXPECT_EQ(rects[1]->value("BoundingBox")->numbers, (std::vector<double>{10, 40, 100, 42}));
  // The extra rectangles come after the text in the stream.
  EXPECT_GT(rects[0]->offset, d.firstOperator("Text")->offset);
}

}  // namespace
}  // namespace txtest
