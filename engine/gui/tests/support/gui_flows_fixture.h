// The GUI flows on a test's machine: the host over the stand-in setup application's real GUI thread (its
// window answers the pages from the test's script), the engine's wizard operations as a recording double,
// a compatibility checker with scripted findings, and the run's event manager with a recording consumer.
// What a flow did reads as one list: pages shown, operations, checks and waits, consent prompts.
//
// Thread safety: the test's thread runs the flows (the engine thread).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/gui_wizard.h"
#include "engine/gui/tests/support/compat_checker_double.h"
#include "engine/gui/tests/support/gui_host_fixture.h"
#include "engine/gui/tests/support/recording_wizard.h"
#include "telemetry/events/tests/event_doubles.h"
#include "telemetry/installer/event_manager.h"

namespace plx::gui_testing {

class gui_flows_test : public gui_host_test {
 protected:
  void SetUp() override {
    gui_host_test::SetUp();
    install_htmlayout("Program Files/Dorad/HTMLayout.dll");
    host_ = acquire();
    ASSERT_NE(host_, nullptr);
    wizard_ = std::make_unique<recording_wizard>(&storage, host_);
    // The event manager's module reads the machine: made once the machine is attached.
    events_ = std::make_unique<plx::event_manager::testing::RecordedManager>();
    storage.SetEventManager(std::make_shared<EventManager>(events_->manager));
  }
  void TearDown() override {
    while (plx::mervik::GuiWizard::Release()) {
    }
    storage.SetEventManager(nullptr);
    events_.reset();
    gui_host_test::TearDown();
  }

  bool start_gui() { return host_->StartGui(); }
  // The compatibility checks find these highest severities in turn, then none.
  void checks_find(std::vector<std::int32_t> severities) {
    storage.compatibility_checker = std::make_shared<scripted_compat_checker>(std::move(severities));
  }
  // What the flow did since the last call; a consent prompt reads "consent".
  static std::vector<std::wstring> walked() {
    std::vector<std::wstring> steps = script().taken();
    for (std::wstring& step : steps) {
      if (step.rfind(L"consent ", 0) == 0) step = L"consent";
    }
    return steps;
  }
  // The dotted types of the events the run's manager delivered.
  std::vector<std::string> event_types() { return events_->Types(); }
  // The events the run's manager delivered, after everything submitted so far.
  std::vector<std::shared_ptr<const plx::event_manager::IEvent>> delivered_events() { return events_->Events(); }

  plx::mervik::GuiWizard& host() { return *host_; }
  recording_wizard& wizard() { return *wizard_; }

 private:
  plx::mervik::GuiWizard* host_ = nullptr;
  std::unique_ptr<recording_wizard> wizard_;
  std::unique_ptr<plx::event_manager::testing::RecordedManager> events_;
};

// The steps of `parts` one after the other.
inline std::vector<std::wstring> steps(std::initializer_list<std::vector<std::wstring>> parts) {
  std::vector<std::wstring> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace plx::gui_testing
