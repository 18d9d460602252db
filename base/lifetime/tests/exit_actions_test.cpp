#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/diagnostics/reports.h"
#include "base/lifetime/dll_unload.h"
#include "base/lifetime/exit_actions.h"
#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/processes/structured_exceptions.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::lifetime::create_at_exit_action_node;
using plx::lifetime::impl::at_exit_actions;

class ExitActions : public plx::testing::machine_test {
 protected:
  void add(unsigned longevity, std::string name) {
    at_exit_actions::register_action(create_at_exit_action_node(longevity, [this, longevity, name] {
      ran.push_back(name + ":" + std::to_string(longevity));
    }));
  }
  std::vector<std::string> ran;
};

TEST_F(ExitActions, RunHighestLongevityFirstAndLaterRegisteredFirstAmongEquals) {
  struct row {
    unsigned threshold;
    std::vector<std::string> first_run;
  };
  const row rows[] = {
      {0, {"d:300", "b:300", "c:100", "e:7", "a:5"}},
      {100, {"d:300", "b:300", "c:100"}},
      {301, {}},
      {7, {"d:300", "b:300", "c:100", "e:7"}},
  };
  for (const auto& r : rows) {
    ran.clear();
    add(5, "a");
    add(300, "b");
    add(100, "c");
    add(300, "d");
    add(7, "e");
    at_exit_actions::run_actions_down_to(r.threshold);
    EXPECT_EQ(ran, r.first_run) << r.threshold;
    // What the first run left goes at the next run, each action once.
    at_exit_actions::run_actions_down_to(0);
    EXPECT_EQ(ran.size(), 5u) << r.threshold;
  }
}

TEST_F(ExitActions, UnloadHookLeavesLowLongevitiesForDetach) {
  add(200, "tasklib");
  add(100000, "edge");
  add(201006, "module");
  add(99999, "below");
  on_dorad_dll_unload();
  EXPECT_EQ(ran, (std::vector<std::string>{"module:201006", "edge:100000"}));
  at_exit_actions::run_actions_down_to(0);
  EXPECT_EQ(ran, (std::vector<std::string>{"module:201006", "edge:100000", "below:99999", "tasklib:200"}));
}

// Reports seen by a first-chance observer: "<kind> <message> <what() of the value>".
std::vector<std::string> reports;

LONG NTAPI observe_report(EXCEPTION_POINTERS* pointers) {
  namespace dump = plx::exceptions::dump;
  const EXCEPTION_RECORD& r = *pointers->ExceptionRecord;
  if ((r.ExceptionCode & dump::report_family_mask) != dump::report_code_family) return EXCEPTION_CONTINUE_SEARCH;
  std::string text = std::to_string(r.ExceptionCode & dump::report_kind_mask);
  if (r.ExceptionCode & dump::report_has_message) {
    text += ' ';
    text.append(reinterpret_cast<const char*>(r.ExceptionInformation[1]), r.ExceptionInformation[0]);
  }
  if (r.ExceptionCode & dump::report_has_value) {
    text += ' ';
    text += reinterpret_cast<const std::exception*>(r.ExceptionInformation[3])->what();
  }
  reports.push_back(text);
  return EXCEPTION_CONTINUE_SEARCH;
}

TEST_F(ExitActions, ThrowingActionIsDoneOnceAndTheOthersRun) {
  PVOID observer = AddVectoredExceptionHandler(1, &observe_report);
  int thrown = 0;
  add(10, "low");
  at_exit_actions::register_action(create_at_exit_action_node(20, [&] {
    ++thrown;
    throw std::runtime_error("broken action");
  }));
  add(30, "high");
  at_exit_actions::run_actions_down_to(0);
  at_exit_actions::run_actions_down_to(0);
  EXPECT_EQ(thrown, 1);
  EXPECT_EQ(ran, (std::vector<std::string>{"high:30", "low:10"}));
  RemoveVectoredExceptionHandler(observer);
  EXPECT_EQ(reports, std::vector<std::string>{"3 Atexit action throws exception! broken action"});
}

TEST_F(ExitActions, RunStartedFromInsideAnActionRunsEachActionOnce) {
  int thrown = 0;
  add(10, "low");
  at_exit_actions::register_action(create_at_exit_action_node(20, [&] {
    ++thrown;
    throw std::runtime_error("broken action");
  }));
  at_exit_actions::register_action(create_at_exit_action_node(40, [this] {
    ran.push_back("nested");
    at_exit_actions::run_actions_down_to(0);
  }));
  add(50, "first");
  at_exit_actions::run_actions_down_to(0);
  EXPECT_EQ(thrown, 1);
  EXPECT_EQ(ran, (std::vector<std::string>{"first:50", "nested", "low:10"}));
}

TEST_F(ExitActions, ActionRegisteredDuringARunRunsInItWhenAtOrAboveThreshold) {
  at_exit_actions::register_action(create_at_exit_action_node(500, [this] {
    ran.push_back("outer");
    add(600, "later-high");  // higher than what ran: still this run
    add(400, "later-mid");
    add(50, "later-low");    // below the threshold: left
  }));
  add(450, "old");
  at_exit_actions::run_actions_down_to(100);
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "later-high:600", "old:450", "later-mid:400"}));
  at_exit_actions::run_actions_down_to(0);
  EXPECT_EQ(ran.back(), "later-low:50");
}

TEST_F(ExitActions, ExitEventAndStartedFlagFollowTheFirstRun) {
  using plx::lifetime::impl::exit_actions_started;
  using plx::lifetime::impl::get_exit_event;
  EXPECT_FALSE(exit_actions_started);
  HANDLE event = get_exit_event();
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(get_exit_event(), event);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  at_exit_actions::run_actions_down_to(0xFFFFFFFFu);  // runs nothing, but a run began
  EXPECT_TRUE(exit_actions_started);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
}

TEST_F(ExitActions, NtdllShutdownQueryIsFalseWithoutTheSystemFunction) {
  EXPECT_FALSE(plx::lifetime::impl::is_dll_shutdown_in_progress());
}

}  // namespace
