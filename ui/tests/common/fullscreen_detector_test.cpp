// The full-screen detector: the user's notification states that count as full screen (7, a Store app,
// among them), the window search for the others (a peer program's maximised full-screen window found, then
// not once the peer closed it), and the detector of an owner thread queuing its check as one "fullscreen
// detection" task of the module's container at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows.h"
#include "tasks/processor/tasks/task.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/processor/workers/task_processor.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/sync_objects.h"
#include "tests/support/window_peer.h"
#include "ui/common/fullscreen_detector.h"

namespace {

using plx::common_ui::FullscreenAsynDetector;

void set_notification_state(int state) {
  Json::Value desktop;
  desktop["notification_state"] = state;
  plx::platform::set_desktop(desktop);
}

class FullscreenDetectorTest : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Test/fullscreen_peer.exe"), "fullscreen_peer");
  }
  // The flag after a check on the calling thread.
  static bool checked_now() {
    FullscreenAsynDetector detector;
    detector.CheckState();
    EXPECT_EQ(detector.CurrentTask(), nullptr) << "a default detector never queues";
    return detector.IsFullScreen();
  }
};

TEST_F(FullscreenDetectorTest, BusyStatesCountAndTheOthersSearchTheWindows) {
  struct row {
    int state;  // 0: the query fails
    bool expected;
  };
  const row rows[] = {{2, true}, {3, true}, {4, true}, {7, true}, {1, false}, {5, false}, {6, false}, {0, false}};
  for (const row& r : rows) {
    SCOPED_TRACE("notification state " + std::to_string(r.state));
    set_notification_state(r.state);
    EXPECT_EQ(checked_now(), r.expected);
  }

  // A maximised full-screen window of another program: found by the states that are not busy, and by a
  // failing query.
  {
    plx::testing::window_peer player(machine(), L"fullscreen_peer", L"maximised", L"1");
    EXPECT_EQ(player.next_lines(1), (std::vector<std::string>{"window 0 0 1920 1080"}));
    for (const int state : {5, 6, 0}) {
      SCOPED_TRACE("with the player, notification state " + std::to_string(state));
      set_notification_state(state);
      EXPECT_TRUE(checked_now());
    }
  }
  // Closed with its program: the remembered window no longer counts.
  for (const int state : {6, 0}) {
    SCOPED_TRACE("after the player, notification state " + std::to_string(state));
    set_notification_state(state);
    EXPECT_FALSE(checked_now());
  }
}

TEST_F(FullscreenDetectorTest, TheOwnerThreadQueuesOneDetectionTaskAtATime) {
  set_notification_state(7);
  const auto detector = std::make_shared<FullscreenAsynDetector>(GetCurrentThreadId(), 0);
  detector->CheckState();
  const std::shared_ptr<plx::tasklib::task<void>> first = detector->CurrentTask();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->get_typed()->get_name(), "fullscreen detection");
  ASSERT_TRUE(first->wait());
  EXPECT_TRUE(detector->IsFullScreen());

  // The next check queues a task of its own once the last one ended.
  set_notification_state(5);
  detector->CheckState();
  const std::shared_ptr<plx::tasklib::task<void>> second = detector->CurrentTask();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->is_ready());
  ASSERT_TRUE(second->wait());
  EXPECT_FALSE(detector->IsFullScreen());

  // Another thread, or the owner with a non-zero synchronous field, checks at once and queues nothing.
  set_notification_state(3);
  std::thread([&] { detector->CheckState(); }).join();
  EXPECT_TRUE(detector->IsFullScreen());
  EXPECT_EQ(detector->CurrentTask(), second);
  const auto synchronous = std::make_shared<FullscreenAsynDetector>(GetCurrentThreadId(), 1);
  synchronous->CheckState();
  EXPECT_TRUE(synchronous->IsFullScreen());
  EXPECT_EQ(synchronous->CurrentTask(), nullptr);
}

// With every worker of the task processor held, a queued detection cannot run: the owner's next check
// returns only once the workers are released and that task has ended.
TEST_F(FullscreenDetectorTest, TheNextCheckWaitsForTheQueuedDetection) {
  set_notification_state(7);
  const std::shared_ptr<plx::tasklib::task_processor_ifc> processor = plx::tasklib::GetTaskProcessor();
  plx::testing::event release;
  std::vector<plx::tasklib::task<void>> blockers;
  constexpr unsigned k_workers = 30;  // the most the processor's policy starts
  for (unsigned i = 0; i < k_workers; ++i) {
    plx::testing::event running;
    blockers.push_back(plx::tasklib::submit(processor, "blocker", [&running, &release] {
      running.set();
      release.wait();
    }));
    running.wait();
  }
  EXPECT_EQ(static_cast<plx::tasklib::task_processor&>(*processor).thread_count(), k_workers);

  std::shared_ptr<FullscreenAsynDetector> detector;
  std::shared_ptr<plx::tasklib::task<void>> first;
  plx::testing::event queued, go, done;
  std::atomic<bool> first_ended_on_return{false};
  std::thread owner([&] {
    detector = std::make_shared<FullscreenAsynDetector>(GetCurrentThreadId(), 0);
    detector->CheckState();
    first = detector->CurrentTask();
    queued.set();
    go.wait();
    detector->CheckState();
    first_ended_on_return = first && first->is_ready();
    done.set();
  });
  queued.wait();
  EXPECT_TRUE(first && !first->is_ready()) << "no worker is free to run it";
  go.set();
  EXPECT_EQ(WaitForSingleObject(done.get(), 500), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the second check returned while the first detection was still queued";
  release.set();
  owner.join();
  EXPECT_TRUE(first_ended_on_return.load());
  const std::shared_ptr<plx::tasklib::task<void>> second = detector->CurrentTask();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->wait());
  EXPECT_TRUE(detector->IsFullScreen());
  for (const plx::tasklib::task<void>& blocker : blockers) blocker.get();
}

}  // namespace
