// A Kyrn object registry on a fresh machine, with a settings module of its own in local mode over folders of
// that machine, for the tests of the library's objects.
//
// Threading: construct and destroy on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/settings/src/property/settings_module.h"
#include "platform/windows.h"
#include "remote/kyrn/registry/object_instances.h"
#include "tests/support/machine_fixture.h"

namespace plx::kyrn::testing {

// Settings in local mode over "C:\KyrnData" and "C:\KyrnDefs" of the machine.
class local_settings {
 public:
  local_settings() {
    CreateDirectoryW(L"C:\\KyrnData", nullptr);
    CreateDirectoryW(L"C:\\KyrnDefs", nullptr);
    config_.dataFolder = L"C:\\KyrnData";
    config_.definitionsFolder = L"C:\\KyrnDefs";
    config_.mode = settings::Local | settings::DoradIntegration;
    config_.rpcMarshalingIntoService = false;
    config_.monitoring = false;
    config_.notifications = false;
    module_ = std::make_unique<settings::SettingsModule>(config_);
  }
  settings::ISettings& get() { return *module_; }

 private:
  settings::Config config_;
  std::unique_ptr<settings::SettingsModule> module_;
};

}  // namespace plx::kyrn::testing
