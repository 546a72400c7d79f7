// Whole-stack test support: a machine with the fonts and the installed package, printing the sample on a
// model printer, and reading the printer's stream back.
#pragma once

#include <gtest/gtest.h>
#include <qvtesting/fonts.h>
#include <qvtesting/machine_fixture.h>

#include <installer/installer.h>
#include <pxldump/dump.h>
#include <sample.h>
#include <settings/defaults.h>
#include <settings/instance.h>
#include <settings/model.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace stacktest {

const char kUel[] = "\x1b%-12345X";

// The port each model's printer is installed on.
inline std::string portOf(int model) { return model == 0 ? "LPT1" : "LPT2"; }
inline std::u16string printerOf(int model) { return ModelTableData.aEntries[model].szName; }

// A model's default settings with changes, as an application passes a DEVMODE.
inline std::vector<BYTE> modelDevmode(int model, const std::function<void(DriverDevmode&)>& change) {
  const ModelRecord* record = ModelTableData.aEntries[model].pRecord;
  DriverInstance instance = {};
  instance.dwMagic = DRIVER_INSTANCE_MAGIC;
  instance.cbHeader = DRIVER_INSTANCE_HEADER_SIZE;
  instance.iModel = DWORD(model);
  instance.pModel = record;
  instance.pszModelName = ModelTableData.aEntries[model].szName;
  instance.cbDocumentPart = *static_cast<const DWORD*>(CfgGetModelItem(record, 2));
  instance.cbModelBlockOffset = *static_cast<const DWORD*>(CfgGetModelItem(record, 3));
  instance.cbDevmodeTotal = *static_cast<const DWORD*>(CfgGetModelItem(record, 4));
  instance.dwOsVersion = 0x501;
  std::vector<BYTE> bytes(instance.cbDevmodeTotal, 0);
  instance.pDefaultDevmode = reinterpret_cast<DriverDevmode*>(bytes.data());
  EXPECT_TRUE(CfgBuildDefaultDevmode(&instance, model, nullptr, nullptr));
  change(*instance.pDefaultDevmode);
  return bytes;
}

class StackTest : public qvtest::MachineTest {
 protected:
  void SetUp() override {
    qvtest::MachineTest::SetUp();
    ASSERT_TRUE(qvtest::installFonts(machine()));
    qvinstall::InstallReport report;
    ASSERT_EQ(qvinstall::InstallPackage(qvtest::binDir(), report), 0u) << qvinstall::FormatReport(report);
  }

  // Prints the sample on a model's printer; the DEVMODE may be empty (the printer's defaults).
  void printSample(int model, const std::vector<BYTE>& devmode) {
    HDC hdc = CreateDCW(nullptr, printerOf(model).c_str(), nullptr,
                        devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data()));
    ASSERT_NE(hdc, nullptr) << "error " << GetLastError();
    std::string error;
    EXPECT_TRUE(qvdemo::PrintSample(hdc, u"Sample document", error)) << error;
    EXPECT_TRUE(DeleteDC(hdc));
  }

  std::vector<uint8_t> received(int model) const {
    std::string data = portData(portOf(model));
    return std::vector<uint8_t>(data.begin(), data.end());
  }
};

// PJL around the PCL XL: the UEL first, @PJL lines, the language switch, and a closing UEL last.
inline void expectPjlFrame(const std::vector<uint8_t>& data, const pxldump::Dump& dump) {
  std::string text(data.begin(), data.end());
  ASSERT_GE(text.size(), 2 * std::strlen(kUel));
  EXPECT_EQ(text.compare(0, std::strlen(kUel), kUel), 0);
  EXPECT_EQ(text.compare(text.size() - std::strlen(kUel), std::strlen(kUel), kUel), 0);
  EXPECT_NE(text.find("@PJL"), std::string::npos);
  auto languages = dump.ofKind(pxldump::ItemKind::EnterLanguage);
  ASSERT_FALSE(languages.empty());
  EXPECT_EQ(languages[0]->text, "PCLXL");
  EXPECT_GE(dump.ofKind(pxldump::ItemKind::Pjl).size(), 1u);
}

// Every soft font's header comes before the first SetFont that selects it.
inline void expectFontHeadersFirst(const pxldump::Dump& dump) {
  for (const pxldump::Item* header : dump.operators("BeginFontHeader")) {
    const pxldump::Value* name = header->value("FontName");
    ASSERT_NE(name, nullptr);
    for (const pxldump::Item* set : dump.operators("SetFont")) {
      const pxldump::Value* used = set->value("FontName");
      if (used && used->text() == name->text()) {
        EXPECT_LT(header->offset, set->offset) << "font " << name->text();
        break;
      }
    }
  }
}

}  // namespace stacktest
