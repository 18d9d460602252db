#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/lifetime/exit_actions.h"
#include "base/log/tests/recording_logger.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"
#include "tasks/cancel/this_task.h"
#include "tasks/cancel/this_task_cancellation.h"
#include "tasks/runnable/thread.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/report_observer.h"
#include "tests/support/sync_objects.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::tasklib;
using plx::log::testing::calls_snapshot;

using plx::testing::event;

// Machine seconds pass a thousand times faster than real ones.
class Threads : public plx::testing::scaled_machine_test {
 protected:
  void SetUp() override {
    scaled_machine_test::SetUp();
    plx::log::testing::calls().clear();
  }
  // The recorded texts, without the waiters' reports of slow threads (a machine second is a real
  // millisecond here, so a loaded host may make any thread slow).
  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& call : calls_snapshot()) {
      if (call.text.find("even after 30s") == std::string::npos) out.push_back(call.text);
    }
    return out;
  }
  static bool logged(const std::string& text) {
    for (const auto& call : calls_snapshot()) {
      if (call.text == text) return true;
    }
    return false;
  }
  // Waits (polling the recorded log, with no time limit of its own) until `text` was logged.
  static void wait_until_logged(const std::string& text) {
    while (!logged(text)) Sleep(1);
  }
};

// A runnable of kind task whose body the test gives.
class body_runnable final : public runnable {
 public:
  body_runnable(std::string name, std::function<void()> body)
      : runnable(runnable_kind::task, std::move(name), std::make_shared<impl::thread_ended_state>()),
        body_(std::move(body)) {}
  int runs = 0;

 private:
  void do_run() override {
    ++runs;
    body_();
  }
  std::function<void()> body_;
};

TEST_F(Threads, RunIsOneShotAndFailuresAreLoggedOnceAndAtDestructionWhenUnread) {
  {
    auto unit = std::make_shared<body_runnable>("N", [] { throw std::runtime_error("broken"); });
    unit->run(true);
    unit->run(true);
    EXPECT_EQ(unit->runs, 1);
    EXPECT_TRUE(static_cast<impl::thread_ended_state&>(*unit->ended_state()).flags() & impl::thread_ended_state::flag_ended);
    EXPECT_EQ(unit->get_run_statistics().runs, 0u);  // a failed body adds no statistics
  }
  std::vector<std::string> lines;
  for (const auto& call : calls_snapshot()) lines.push_back(call.text + "|" + call.exception + "|" + call.site);
  EXPECT_EQ(lines, (std::vector<std::string>{"task 'N' failed.|broken|tasks|20492AAD:270",
                                             "task N: failed without a caller check.|broken|tasks|20492AAD:302"}));

  plx::log::testing::calls().clear();
  {
    auto read = std::make_shared<body_runnable>("", [] { throw std::runtime_error("seen"); });
    read->run(true);
    EXPECT_TRUE(read->name().find("body_runnable") != std::string::npos) << read->name();
    EXPECT_NE(read->get_stored_exception(), nullptr);
    auto cancelled = std::make_shared<body_runnable>("C", [] { throw canceled_exception(); });
    cancelled->run(true);
    EXPECT_TRUE(cancelled->has_stored_exception());
    auto fine = std::make_shared<body_runnable>("F", [] {});
    fine->run(true);
    EXPECT_EQ(fine->get_run_statistics().runs, 1u);
  }
  ASSERT_EQ(calls_snapshot().size(), 1u);  // only the read one's "failed." line
  EXPECT_EQ(calls_snapshot()[0].exception, "seen");
}

TEST_F(Threads, StartedThreadRunsRegisteredAndLeavesTheRegisterWhenEnded) {
  event release;
  std::atomic<DWORD> seen{0};
  auto t = thread::create("worker", [&] {
    seen = GetCurrentThreadId();
    release.wait();
  });
  EXPECT_THROW(t->wait(0), thread_not_started);
  t->start();
  EXPECT_FALSE(t->wait(plx::threading::timeout_from_seconds(5)));
  ASSERT_NE(thread_register::find(t->thread_id()), nullptr);
  release.set();
  EXPECT_TRUE(t->wait(plx::threading::infinite));
  EXPECT_TRUE(t->is_ended());
  EXPECT_EQ(seen.load(), t->thread_id());
  EXPECT_EQ(thread_register::find(t->thread_id()), nullptr);
  EXPECT_FALSE(t->has_stored_exception());
}

TEST_F(Threads, WaitingOnANeverStartedThreadThrows) {
  auto t = thread::create("idle", [] {});
  try {
    t->wait(plx::threading::infinite);
    FAIL();
  } catch (const thread_not_started& e) {
    EXPECT_STREQ(e.what(), "Thread not started yet.");
  }
}

TEST_F(Threads, ThreadCancelledBeforeItsBodyNeverRunsItAndIsEndedOnlyAfterLeavingItsRun) {
  std::atomic<bool> ran{false};
  auto t = thread::create("early", [&] { ran = true; });
  EXPECT_FALSE(t->cancel());
  EXPECT_TRUE(t->cancel());
  t->start();
  EXPECT_TRUE(t->wait(plx::threading::infinite));
  EXPECT_FALSE(ran.load());
  // Ended means the thread has left its run: it is out of the register and no longer running.
  EXPECT_FALSE(t->is_running());
  EXPECT_EQ(thread_register::find(t->thread_id()), nullptr);
  EXPECT_TRUE(t->has_stored_exception());  // the skipped body's cancellation, silent
  EXPECT_TRUE(texts().empty());
}

TEST_F(Threads, UnhandledExceptionIsReportedAndCountsAsObserved) {
  plx::testing::report_observer reports;
  {
    auto t = thread::create("thrower", [] { throw std::runtime_error("oops"); });
    t->start();
    EXPECT_TRUE(t->wait(plx::threading::infinite));
  }
  EXPECT_EQ(reports.count("3 Unhandled exception in thread 'thrower'"), 1u);
  EXPECT_EQ(texts(), std::vector<std::string>{"thread 'thrower' failed."});
}

// A thread that does not end in time is never killed: the waiter reports it after 30 s, waits on and
// answers true only once the thread really ended.
TEST_F(Threads, HungThreadIsReportedAndLeftToFinish) {
  event release;
  std::atomic<bool> finished{false};
  auto t = thread::create("hung", [&] {
    WaitForSingleObject(release.get(), INFINITE);  // deaf to cancellation
    finished = true;
  });
  t->start();
  EXPECT_FALSE(t->wait(plx::threading::timeout_from_seconds(5)));
  EXPECT_FALSE(t->wait(plx::threading::timeout_from_seconds(40)));  // past the report, to the caller's limit
  EXPECT_TRUE(logged("Thread was not ended even after 30s; waiting on."));
  plx::log::testing::calls().clear();

  std::atomic<int> result{-1};
  std::thread waiter([&] { result = t->stop(plx::threading::infinite) ? 1 : 0; });
  wait_until_logged("Thread was not ended even after 30s; waiting on.");
  EXPECT_EQ(result.load(), -1);
  EXPECT_TRUE(t->is_running());
  release.set();
  waiter.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_TRUE(finished.load());
}

TEST_F(Threads, SleepAndWaitAnyOfAThread) {
  event first, second;
  std::vector<int> results;
  std::atomic<bool> sleep_cancelled{false};
  event sleeping;
  auto t = thread::create("sleeper", [&] {
    auto* self = query_interface<sleep_ifc_2>(current_registry().outermost());
    const HANDLE handles[] = {first.get(), second.get()};
    results.push_back(self->wait_any(handles, 2, 0));
    second.set();
    results.push_back(self->wait_any(handles, 2, INFINITE));
    ResetEvent(second.get());
    self->wake();
    results.push_back(self->wait_any(handles, 2, INFINITE));
    EXPECT_FALSE(self->sleep(0));  // a wake without cancellation is consumed
    sleeping.set();
    try {
      plx::tasklib::this_task::sleep_for(plx::threading::infinite);
    } catch (const canceled_exception&) {
      sleep_cancelled = true;
    }
    results.push_back(self->wait_any(handles, 2, INFINITE));
  });
  t->start();
  sleeping.wait();
  t->cancel();
  ASSERT_TRUE(t->wait(plx::threading::infinite));
  EXPECT_EQ(results, (std::vector<int>{-1, 1, -4, -2}));
  EXPECT_TRUE(sleep_cancelled.load());
}

TEST_F(Threads, WaitForAllThreadsCancelsCancellableThreadsAndGivesUpOnDeafOnes) {
  event never, release, entered;
  std::atomic<int> entered_count{0};
  std::vector<std::shared_ptr<thread>> cancellable;
  for (int i = 0; i < 2; ++i) {
    cancellable.push_back(thread::create("cancellable", [&] {
      if (++entered_count == 2) entered.set();
      this_task::wait_for_object(never.get(), plx::threading::infinite);
    }));
    cancellable.back()->start();
  }
  entered.wait();
  EXPECT_TRUE(thread_register::wait_for_all_threads(plx::threading::infinite));
  for (const auto& t : cancellable) EXPECT_TRUE(t->is_ended());

  event deaf_entered;
  auto deaf = thread::create("deaf", [&] {
    deaf_entered.set();
    WaitForSingleObject(release.get(), INFINITE);
  });
  deaf->start();
  deaf_entered.wait();  // else the exit wait would cancel it before its body, which skips the body
  EXPECT_FALSE(thread_register::wait_for_all_threads(plx::threading::timeout_from_seconds(2)));
  release.set();
  EXPECT_TRUE(thread_register::wait_for_all_threads(plx::threading::infinite));
}

TEST_F(Threads, MainExecutableStartsThreadsDuringItsRuntimeExit) {
  plx::lifetime::impl::runtime_exit_started = true;
  auto t = thread::create("late", [] {});
  EXPECT_NO_THROW(t->start());
  plx::lifetime::impl::runtime_exit_started = false;
  EXPECT_TRUE(t->wait(plx::threading::infinite));
}

}  // namespace
