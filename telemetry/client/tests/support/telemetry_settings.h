// Test fixture of the telemetry tests: a fresh machine whose config.def (in C:\Defs) the test writes, read
// by the telemetry client through a settings module of the test's own.
//
// Thread safety: construct and destroy on the test's main thread.
#pragma once

#include <memory>
#include <string>

#include "base/files/operations/file_content.h"
#include "framework/settings/src/property/settings_module.h"
#include "platform/windows.h"
#include "telemetry/client/client_settings.h"
#include "telemetry/client/tests/support/local_settings.h"
#include "tests/support/machine_fixture.h"

namespace plx::tolbin_client::testing {

class telemetry_settings_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    StoreLocalSettingsConfig();
    CreateDirectoryW(L"C:\\Data", nullptr);
    CreateDirectoryW(L"C:\\Defs", nullptr);
  }
  void TearDown() override {
    SetClientSettingsForTesting(nullptr);
    settings.reset();
    machine_test::TearDown();
  }
  // Writes config.def and starts the settings module over it.
  void use_config(const std::string& config_def) {
    files::set_file_content(L"C:\\Defs\\config.def", config_def.data(), config_def.size(),
                            files::content_create_always);
    settings::Config config;
    config.dataFolder = L"C:\\Data";
    config.definitionsFolder = L"C:\\Defs";
    config.mode = settings::Local | settings::Server | settings::DoradIntegration;
    config.rpcMarshalingIntoService = false;
    settings = std::make_unique<settings::SettingsModule>(config);
    SetClientSettingsForTesting(settings.get());
  }

  std::unique_ptr<settings::SettingsModule> settings;
};

}  // namespace plx::tolbin_client::testing
