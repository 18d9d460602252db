// A process object with its run's services on a fresh machine, for the tests of the setup operations: the
// program folder C:\P with its setup folder, a self-extracting container folder C:\Sfx, each with a
// config.def that allows every language, and the settings the run reads; the machine reaches the test's JSON
// telemetry collector, which counts the operations' events.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/ini/ini_values.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/detection_fixture.h"
#include "offers/local_storage.h"
#include "telemetry/json/tests/support/json_collector.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik::testing {

inline constexpr const wchar_t* kSfx = L"C:\\Sfx";

class OperationsTest : public plx::testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p = machine_test::profile();
    json_collector_.AddTo(p);
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    plx::tolbin::testing::JsonCollector::Install(machine());
    UseDetectionSettings();
    ASSERT_TRUE(files::create_directories(kSetup));
    ASSERT_TRUE(files::create_directories(kSfx));
    for (const std::wstring folder : {kSetup, kSfx}) {
      ASSERT_TRUE(ini::write_string(folder + L"\\config.def", L"Mervik", L"SupportedLanguages", L"all"));
    }
    process_ = std::make_unique<MervikProcess>();
    process_->state().InitPathSymbols(kProgram, kSetup, L"");
    ASSERT_EQ(process_->Init(), 0u);
  }
  void TearDown() override {
    process_->Shutdown();
    process_.reset();
    json_collector_.ExpectNoMore();
    machine_test::TearDown();
  }

  // A new process object on the same machine, for the cases of one test that each need a run of their own:
  // on a new machine the task library's threads that the earlier one started would sleep past their wakes
  // (tests/support/machine_fixture.h), and the run's end would wait out the telemetry client's grace.
  void NewProcess() {
    process_->Shutdown();
    process_ = std::make_unique<MervikProcess>();
    process_->state().InitPathSymbols(kProgram, kSetup, L"");
    ASSERT_EQ(process_->Init(), 0u);
  }

  // Parses `command_line` (after the program) and then puts in the start mode and operation.
  void Start(int start_mode, int operation, const std::wstring& command_line = L"") {
    state().ParseCommandLine(L"mervik.exe " + command_line);
    state().start_mode = start_mode;
    state().operation = operation;
    if (IsSfxStartMode(start_mode)) state().container_folder = kSfx;
  }

  MervikProcess& process() { return *process_; }
  MervikState& state() { return process_->state(); }
  SetupIni& ini() { return process_->setup_state().setup_ini; }
  LocalStorage& storage() { return *process_->local_storage(); }
  // "type.subtype" of the JSON telemetry events, once `count` came in all (JsonCollector::EventsAfter).
  std::vector<std::string> JsonEvents(std::size_t count) { return json_collector_.EventsAfter(count); }
  plx::tolbin::testing::JsonCollector& json_collector() { return json_collector_; }

 private:
  plx::tolbin::testing::JsonCollector json_collector_;
  std::unique_ptr<MervikProcess> process_;
};

}  // namespace plx::mervik::testing
