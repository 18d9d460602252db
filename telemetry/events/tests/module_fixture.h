// A machine shared by a suite's tests (task-library threads outlive each test) with local settings, on which
// the event manager module is created.
#pragma once

#include <memory>

#include "platform/windows.h"
#include "script/tests/local_settings.h"
#include "telemetry/events/module.h"
#include "tests/support/machine_fixture.h"

namespace plx::event_manager::testing {

class ModuleTest : public plx::testing::suite_machine_test {
 protected:
  static void SetUpTestSuite() {
    suite_machine_test::SetUpTestSuite();
    CreateDirectoryW(L"C:\\Data", nullptr);
    CreateDirectoryW(L"C:\\Defs", nullptr);
    CreateDirectoryW(L"C:\\Logs", nullptr);
    static settings::Config config;
    repository::testing::UseLocalSettings(config, L"C:\\Data", L"C:\\Defs");
  }
  static std::shared_ptr<IModule> Module() { return ModuleInterface().Acquire(); }
};

}  // namespace plx::event_manager::testing
