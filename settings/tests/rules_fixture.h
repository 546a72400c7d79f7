// An instance with its settings services and default settings, for the tests of the settings rules. The
// paper names come from the test program's own string table (papers.rc).
#pragma once

#include <settings/defaults.h>
#include <settings/rules.h>

#include <cstring>
#include <vector>

#include "instance_fixture.h"

namespace settings_test {

class RulesInstance {
 public:
  explicit RulesInstance(std::vector<const AddOnModuleTable*> tables = {}) : instance_(std::move(tables)) {
    defaults_.assign(instance_->cbDevmodeTotal, 0);
    instance_->pDefaultDevmode = reinterpret_cast<DriverDevmode*>(defaults_.data());
    CfgInstallSettingsServices(instance_.get());
    CfgBuildDefaultDevmode(instance_.get(), 0, u"Printer", nullptr);
  }

  DriverInstance* get() { return instance_.get(); }
  DriverInstance* operator->() { return instance_.get(); }
  DriverDevmode* defaults() { return instance_->pDefaultDevmode; }
  DevmodeDeviceBlock* device(DriverDevmode* settings) {
    return reinterpret_cast<DevmodeDeviceBlock*>(reinterpret_cast<BYTE*>(settings) + instance_->cbDocumentPart);
  }

  // A settings record holding the defaults.
  TestSettings settings() {
    TestSettings s(instance_->cbDevmodeTotal);
    std::memcpy(s.bytes(), defaults_.data(), defaults_.size());
    return s;
  }

 private:
  TestInstance instance_;
  std::vector<BYTE> defaults_;
};

}  // namespace settings_test
