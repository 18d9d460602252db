// A run of the process object on a fresh machine with the product registered (its program and setup
// folders as the path symbols), its services created, the settings module in local mode over C:\Data and
// every log line recorded; the machine reaches the test's JSON telemetry collector, which counts the
// operations' events.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/logged_lines.h"
#include "framework/settings/src/property/settings_module.h"
#include "packages/setup_state/tests/state_fixture.h"
#include "platform/base/wide.h"
#include "script/tests/local_settings.h"
#include "settings/store_paths/settings_ini_name.h"
#include "telemetry/json/tests/support/json_collector.h"

namespace plx::mervik::testing {

template <class Process = MervikProcess>
class OperationsRun : public state_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p = state_test::profile();
    json_collector_.AddTo(p);
    return p;
  }
  void SetUp() override {
    state_test::SetUp();
    plx::tolbin::testing::JsonCollector::Install(machine());
    log::testing::calls().clear();
    if (auto* logger = log::testing::process_logger()) logger->threshold = log::level::debug;
    for (const char* folder : {"Data", "Defs"}) std::filesystem::create_directories(machine().host_c(folder));
    repository::testing::UseLocalSettings(config_, L"C:\\Data", L"C:\\Defs");
    process_ = std::make_unique<Process>();
    process_->state().InitPathSymbols(kProgramFolder, kSetupFolder, L"");
    ASSERT_EQ(process_->Init(), 0u);
  }
  void TearDown() override {
    process_->Shutdown();
    process_.reset();
    json_collector_.ExpectNoMore();
    state_test::TearDown();
  }

  // The settings file of the data folder (sections of "pxcfg://settings/...").
  void Settings(const std::string& text) const {
    write_host(machine().host_c("Data/" + platform::to_utf8(GetSettingsIniName())), text);
  }
  static std::size_t Logged(const std::string& text, int level = -1) { return testing::Logged(text, level); }

  Process& process() { return *process_; }
  MervikState& state() { return process_->state(); }
  SetupIni& ini() { return process_->setup_state().setup_ini; }
  // "type.subtype" of the JSON telemetry events, once `count` came in all (JsonCollector::EventsAfter).
  std::vector<std::string> JsonEvents(std::size_t count) { return json_collector_.EventsAfter(count); }
  plx::tolbin::testing::JsonCollector& json_collector() { return json_collector_; }

 private:
  plx::tolbin::testing::JsonCollector json_collector_;
  settings::Config config_;
  std::unique_ptr<Process> process_;
};

}  // namespace plx::mervik::testing
