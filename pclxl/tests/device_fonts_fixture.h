// Device-font tests: the test font-resource module FONTRES.DLL loaded in a fresh machine, instances that
// carry it, enabled devices, a font object whose transform a test chooses, and hand-made font records.
#pragma once

#include <pclxl/device_fonts.h>

#include <memory>
#include <vector>

#include "engine/xform_object.h"
#include "fonts/font_realization.h"
#include "qvtesting/fonts.h"
#include "qvtesting/machine_fixture.h"
#include "xl_device_fixture.h"

namespace xltest {

inline constexpr const char* kFontDriverFolder = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

// Resource ids of the fonts the module's table keeps, in table order (face index = position + 1).
inline const int kKeptFontIds[] = {101, 102, 103, 106, 111, 112, 113, 114, 116, 117};
inline ULONG faceOf(int id) {
  for (ULONG i = 0; i < sizeof(kKeptFontIds) / sizeof(kKeptFontIds[0]); ++i)
    if (kKeptFontIds[i] == id) return i + 1;
  return 0;
}

class DeviceFontTest : public qvtest::MachineTest {
 protected:
  void SetUp() override {
    qvtest::MachineTest::SetUp();
    XlGetFuncTable(nullptr);
    g_storedDevice.clear();
    QvSetAnsiCodePage(1252);
    installBuilt("FONTRES.DLL", kFontDriverFolder);
    module_ = LoadLibraryW(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\FONTRES.DLL");
    ASSERT_NE(module_, nullptr);
    instance_->hFontResourceDll = module_;
  }
  void TearDown() override {
    devices_.clear();
    if (module_) FreeLibrary(module_);
    XlDisableDriver();
    qvtest::MachineTest::TearDown();
  }

  // A device enabled with the instance at resolution index iResolution and fUseDeviceFonts.
  EnabledDevice& enable(INT iResolution = 0, INT fUseDeviceFonts = 1) {
    std::vector<BYTE> dm = instance_.devmode();
    DriverDevmode* p = reinterpret_cast<DriverDevmode*>(dm.data());
    p->iResolution = iResolution;
    p->dm.dmPrintQuality = iResolution ? 1200 : 600;
    p->fUseDeviceFonts = fUseDeviceFonts;
    devices_.push_back(std::make_unique<EnabledDevice>(instance_.get(), dm.data()));
    EXPECT_NE(devices_.back()->pdev(), nullptr);
    return *devices_.back();
  }

  // The metrics resource of an id in the module.
  const XlFontMetrics* resource(int id, ULONG* pcb = nullptr) {
    ULONG cb = 0;
    auto* p = static_cast<const XlFontMetrics*>(EngFindResource(module_, id, XL_RT_FONT_METRICS, &cb));
    if (pcb) *pcb = cb;
    return p;
  }

  EnableInstance instance_;
  HMODULE module_ = nullptr;
  std::vector<std::unique_ptr<EnabledDevice>> devices_;
};

// A realized engine font whose transform (notional units to device pixels, no translation) is s times the
// identity; its face index is set to a device font's.
class TransformFont {
 public:
  TransformFont(const std::string& machine, double s, ULONG iFace) {
    qvtest::installFonts(machine, {"LiberationSans-Regular.ttf"});
    qv::fonts::RealizeRequest request;
    request.lf.lfHeight = -100;
    const char16_t face[] = u"Liberation Sans";
    std::memcpy(request.lf.lfFaceName, face, sizeof face);
    font_ = qv::fonts::FontRealization::create(request);
    if (!font_) return;
    qv::EngineXform::from(FONTOBJ_pxoGetXform(font_->fontObj()))->set(s, 0, 0, s, 0, 0);
    font_->fontObj()->iFace = iFace;
    font_->fontObj()->flFontType = FO_TYPE_DEVICE;
  }
  FONTOBJ* get() { return font_ ? font_->fontObj() : nullptr; }
  void setMatrix(double m11, double m12, double m21, double m22) {
    qv::EngineXform::from(FONTOBJ_pxoGetXform(font_->fontObj()))->set(m11, m12, m21, m22, 0, 0);
  }

 private:
  std::unique_ptr<qv::fonts::FontRealization> font_;
};

// A metrics record made by hand: the head, an IFIMETRICS with a one-letter name and a width table.
struct HandFont {
  HandFont(BYTE pitchAndFamily, LONG em, LONG boxTop, LONG boxBottom, WORD designUnit = 7200) {
    bytes.resize(sizeof(XlFontMetrics) + sizeof(IFIMETRICS) + 4 + 256 * 2);
    auto* m = reinterpret_cast<XlFontMetrics*>(bytes.data());
    m->dwVersion = 1;
    m->bFlags = XL_FONT_FLAG_WIDTHS;
    m->wDesignResolution = 600;
    m->wDesignUnit = designUnit;
    m->dpIfiMetrics = sizeof(XlFontMetrics);
    m->dpWidths = sizeof(XlFontMetrics) + sizeof(IFIMETRICS) + 4;
    IFIMETRICS* ifi = this->ifi();
    ifi->cjThis = sizeof(IFIMETRICS) + 4;
    ifi->dpwszFamilyName = sizeof(IFIMETRICS);
    ifi->jWinPitchAndFamily = pitchAndFamily;
    ifi->fwdUnitsPerEm = FWORD(em);
    ifi->fwdAveCharWidth = FWORD(em / 2);
    ifi->fwdMaxCharInc = FWORD(em);
    ifi->fwdWinAscender = FWORD(boxTop);
    ifi->fwdWinDescender = FWORD(-boxBottom);
    ifi->fwdXHeight = FWORD(em / 2);
    ifi->fwdUnderscoreSize = FWORD(em / 20);
    ifi->fwdUnderscorePosition = FWORD(-em / 10);
    ifi->rclFontBox = {0, boxTop, em, boxBottom};
    reinterpret_cast<WCHAR*>(bytes.data() + sizeof(XlFontMetrics) + sizeof(IFIMETRICS))[0] = u'H';
    WORD* widths = reinterpret_cast<WORD*>(bytes.data() + m->dpWidths);
    for (int c = 32; c < 127; ++c) widths[c] = WORD(em / 2);
  }
  IFIMETRICS* ifi() { return reinterpret_cast<IFIMETRICS*>(bytes.data() + sizeof(XlFontMetrics)); }
  const XlFontMetrics* metrics() const { return reinterpret_cast<const XlFontMetrics*>(bytes.data()); }
  std::vector<BYTE> bytes;
};

// Puts a one-font table of a hand-made record on a device (in place of its own) for the test's scope.
class HandTable {
 public:
  HandTable(XlDevice* pDevice, const XlFontMetrics* pMetrics, LONG iResolution = 600)
      : device_(pDevice), saved_(pDevice->core.pDeviceFonts) {
    entry_ = {pMetrics, nullptr, nullptr, FALSE, nullptr};
    state_.table.iResolution = iResolution;
    state_.table.cFonts = 1;
    state_.table.pEntries = &entry_;
    pDevice->core.pDeviceFonts = &state_;
  }
  ~HandTable() {
    PoolFree(entry_.pFdGlyphSet);
    device_->core.pDeviceFonts = saved_;
  }

 private:
  XlDevice* device_;
  XlDeviceFontState* saved_;
  XlDeviceFontState state_{};
  XlDeviceFontEntry entry_{};
};

}  // namespace xltest
