// The process watcher's checks over a scripted probe: memory, processor time, threads, handles, waits without
// progress and the GUI hang, each dumping once with its cause, full memory forced and the fraction restored,
// and the kernel dump where the check asks for one; the wait tracking they read.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "guard/crashguard/tests/logged_lines.h"
#include "guard/crashguard/tests/recording_module.h"
#include "guard/crashguard/tests/scripted_probe.h"
#include "guard/crashguard/watcher/checks/wait_tracker.h"
#include "guard/crashguard/watcher/watcher_round.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/minidump_reader.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::crashguard {
namespace {

namespace fs = std::filesystem;
using detail::WaitTracker;
using testing::ScriptedProbe;

constexpr std::uint64_t kMiB = 1ull << 20;

TEST(WaitTracking, NestingAwaitedThreadsAndUnknownThreads) {
  WaitTracker tracker;
  const DWORD t = 101, u = 202;
  // The steps run in order on one tracker, so each expected count builds on the rows before it:
  // two waits nest to 2, awaiting u twice gives 2, two leaves bring that to 0, and leaving one
  // wait brings the nesting back to 1.
  struct Step {
    const char* name;
    bool wait_for;
    bool entering;
    DWORD awaited;
    // What the call returns: the nesting of t after a wait step, the number of times t awaits u
    // after a wait-for step.
    std::int32_t count;
  } steps[] = {
      {"a wait-for before the wait records nothing", true, true, u, 0},
      {"leaving an unknown thread", false, false, 0, 0},
      {"first wait", false, true, 0, 1},
      {"nested wait", false, true, 0, 2},
      {"awaits u", true, true, u, 1},
      {"awaits u again", true, true, u, 2},
      {"u once less", true, false, u, 1},
      {"u no more", true, false, u, 0},
      {"u not awaited", true, false, u, 0},
      {"one wait left", false, false, 0, 1},
  };
  for (const Step& s : steps) {
    const std::int32_t count = s.wait_for ? tracker.TrackThreadWaitFor(s.entering, s.awaited, t)
                                          : tracker.TrackThreadWait(s.entering, t);
    EXPECT_EQ(count, s.count) << s.name;
  }
  const auto waits = tracker.Copy();
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits.at(t).nesting, 1);
  EXPECT_TRUE(waits.at(t).awaited.empty());
  EXPECT_EQ(tracker.TrackThreadWait(false, t), 0);
  EXPECT_TRUE(tracker.Copy().empty()) << "the last leave removes the entry";
  // Thread id 0 is the calling thread.
  EXPECT_EQ(tracker.TrackThreadWait(true, 0), 1);
  EXPECT_EQ(tracker.Copy().count(GetCurrentThreadId()), 1u);
}

// Runs watcher rounds against a scripted probe, while a RecordingModule in front of the real crash
// guard module notes each dump and still has it written to C:\Dumps. A test calls Start, sets the
// probe's fields and then calls Rounds; Fresh comes before the Start of each further case.
class WatcherChecks : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    // Logged lines are counted over a whole test, so those left by an earlier one must go first.
    log::testing::calls().clear();
    CreateDirectoryW(L"C:\\Dumps", nullptr);
    real_.DisableSettings();
    ASSERT_EQ(real_.Install(L"C:\\Dumps", 0, 0), 1u);
  }
  void TearDown() override {
    // The round refers to the module and the tracker, so it goes before the module is uninstalled.
    round_.reset();
    real_.Uninstall();
    machine_test::TearDown();
  }
  // A round over a fresh scripted probe, with the install flags given.
  ScriptedProbe& Start(std::uint32_t flags = CrashGuardInstallFlags::WatchResources) {
    auto probe = std::make_unique<ScriptedProbe>();
    // Taken before the move: the round owns the probe from then on, and the reference handed out
    // dies with the round at the next Start or Fresh.
    ScriptedProbe& p = *probe;
    round_ = std::make_unique<detail::WatcherRound>(*recording_, std::move(probe), *tracker_, flags, 7, false);
    return p;
  }
  // Advance comes before Run, so each round sees a tick 30 seconds later and has new processor
  // times to compare with the round before. The cast holds because Start is the only place that
  // makes a round, with a ScriptedProbe.
  void Rounds(int count) {
    auto& probe = static_cast<ScriptedProbe&>(round_->probe());
    for (int i = 0; i < count; ++i) {
      probe.Advance();
      round_->Run();
    }
  }
  // A new recording and wait map for the next case.
  void Fresh() {
    // round_ must go first, as it still refers to the recording and the tracker replaced below.
    // Dump files and recorded log lines stay.
    round_.reset();
    recording_ = std::make_unique<RecordingModule>(real_);
    tracker_ = std::make_unique<WaitTracker>();
  }
  std::vector<std::wstring> Causes() const {
    std::vector<std::wstring> out;
    for (const auto& d : recording_->dumps()) out.push_back(d.cause);
    return out;
  }
  std::vector<fs::path> Files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(machine().host_c("Dumps"))) out.push_back(e.path());
    return out;
  }

  // The order matters: recording_ is built on real_, and round_, declared last, is destroyed
  // before what it refers to.
  CrashGuardModule real_;
  std::unique_ptr<RecordingModule> recording_ = std::make_unique<RecordingModule>(real_);
  std::unique_ptr<WaitTracker> tracker_ = std::make_unique<WaitTracker>();
  std::unique_ptr<detail::WatcherRound> round_;
};

// The limits in MiB are 1536, or 2560 with the speech library, and the working set must be under
// 128: 1600 with 100 counts as runaway, 1600 with 200 does not.
TEST_F(WatcherChecks, RunawayMemoryIsDumpedOnceWithFullMemoryAndTheFractionRestored) {
  struct Row {
    const char* name;
    std::uint64_t private_bytes;
    std::uint64_t working_set;
    bool speech;
    std::size_t dumps;
  } rows[] = {
      {"1.6 GiB with 100 MiB working", 1600 * kMiB, 100 * kMiB, false, 1},
      {"a working set of 200 MiB", 1600 * kMiB, 200 * kMiB, false, 0},
      {"the speech library below 2.5 GiB", 1600 * kMiB, 100 * kMiB, true, 0},
      {"the speech library above 2.5 GiB", 2600 * kMiB, 100 * kMiB, true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    // Fresh leaves the folder alone, and the file count below must cover this row only.
    for (const auto& f : Files()) fs::remove(f);
    ScriptedProbe& probe = Start();
    probe.memory = {row.private_bytes, row.working_set};
    probe.speech_library = row.speech;
    Rounds(10);
    EXPECT_TRUE(Causes().empty()) << "ten rounds are not enough";
    // The eleventh round dumps; the nineteen after it show that the check does not fire twice.
    Rounds(20);
    ASSERT_EQ(Causes().size(), row.dumps);
    if (!row.dumps) continue;
    EXPECT_EQ(Causes()[0], L"Cause: Process watcher, excessive memory usage");
    EXPECT_EQ(recording_->dumps()[0].fraction, 1) << "full memory forced";
    EXPECT_TRUE(recording_->dumps()[0].with_pointers);
    // Asked of real_ itself, as going through the recording would overwrite its noted fraction.
    // The call returns the fraction that was in force.
    EXPECT_EQ(real_.SetFullDumpFraction(256), 256) << "the fraction restored";
    EXPECT_EQ(recording_->kernel_dumps(), 0);
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const plx::testing::minidump_reader dump(files[0]);
    const auto e = dump.exception_stream();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 0xE06D7771u);
    EXPECT_NE(dump.comment().value_or(u"").find(u"Cause: Process watcher, excessive memory usage"),
              std::u16string::npos);
  }
}

TEST_F(WatcherChecks, OneBusyProcessorIsDumpedOnlyAfterThreeHoursAndKernelTimeAddsAKernelDump) {
  for (const bool kernel_heavy : {true, false}) {
    SCOPED_TRACE(kernel_heavy ? "kernel time" : "user time");
    Fresh();
    ScriptedProbe& probe = Start();
    probe.process_usage = 1.0;
    probe.kernel_heavy = kernel_heavy;
    Rounds(101);  // about 50 minutes
    EXPECT_TRUE(Causes().empty());
    // At 30 seconds a round, three hours take 360 rounds: the 401 run by now are past that, the
    // first 101 were not.
    Rounds(300);  // past three hours since the first busy round
    ASSERT_EQ(Causes().size(), 1u);
    EXPECT_EQ(Causes()[0], L"Cause: Process watcher, high CPU usage");
    EXPECT_EQ(recording_->kernel_dumps(), kernel_heavy ? 1 : 0);
  }
  // A process below the limit is never counted.
  Fresh();
  ScriptedProbe& calm = Start();
  calm.process_usage = 0.8;
  // 500 rounds are over four hours, but a usage of 0.8 is within the 0.9 limit and resets the
  // count each time.
  Rounds(500);
  EXPECT_TRUE(Causes().empty());
}

TEST_F(WatcherChecks, TooManyThreadsAreDumpedUnlessIdlePoolWorkersExplainThem) {
  ScriptedProbe& probe = Start();
  probe.threads = 330;  // 4 processors: at most 320
  probe.idle_workers = 20;
  // Ten rounds log the excess; the eleventh takes off the idle workers, finds 330 - 20 = 310
  // within 320 and starts the count again, which is why the dump below needs eleven more rounds.
  Rounds(11);
  EXPECT_TRUE(Causes().empty());
  EXPECT_EQ(Logged("Thread count is 330, expected maximum is 320 !"), 10);
  EXPECT_EQ(Logged("Thread count is 330, expected maximum is 320, but count of thread pool idle workers is 20, not "
                   "dumping!"),
            1);
  probe.idle_workers = 0;
  Rounds(11);
  ASSERT_EQ(Causes().size(), 1u);
  EXPECT_EQ(Causes()[0], L"Cause: Process watcher, excessive thread count");
  EXPECT_EQ(recording_->kernel_dumps(), 0);
}

TEST_F(WatcherChecks, TooManyHandlesAreDumpedWithAKernelDumpAndAPageHeapStopsTheMemoryAndProcessorChecks) {
  ScriptedProbe& probe = Start();
  probe.threads = 20;
  probe.handles = 20 * 50 + 30000 + 1;
  probe.global_flags = 0x2000000;  // page heap: memory and processor are not judged
  // Would be dumped as runaway memory in the eleventh round if the page heap flag did not turn
  // that check off.
  probe.memory = {1600 * kMiB, 100 * kMiB};
  Rounds(10);
  EXPECT_TRUE(Causes().empty());
  EXPECT_EQ(Logged("Handle count is 31001, expected maximum is 31000 !"), 10);
  Rounds(40);
  ASSERT_EQ(Causes().size(), 1u);
  EXPECT_EQ(Causes()[0], L"Cause: Process watcher, excessive handle count");
  EXPECT_EQ(recording_->kernel_dumps(), 1);
}

TEST_F(WatcherChecks, AWaitWithoutProgressIsADeadlockUnlessItsAwaitedThreadRunsOrTheMachineJustWoke) {
  struct Row {
    const char* name;
    bool awaited_runs;
    std::int64_t wake_ms, sleep_ms;  // relative to the probe's tick when the wake is not 0
    double idle_share;
    std::size_t dumps;
  } rows[] = {
      {"no progress", false, 0, 0, 0.5, 1},
      {"the awaited thread runs", true, 0, 0, 0.5, 0},
      {"woke half a minute ago", false, 1, -30000, 0.5, 0},
      {"power times unknown", false, -1, -1, 0.5, 0},
      {"a busy system", false, 0, 0, 0.05, 0},
  };
  const DWORD t = 1234, u = 777;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    ScriptedProbe& probe = Start();
    probe.idle_share = row.idle_share;
    probe.thread_samples[t] = {0, 5, 100};
    probe.thread_samples[u] = {0, 9, 100};
    tracker_->TrackThreadWait(true, t);
    tracker_->TrackThreadWaitFor(true, u, t);
    for (int i = 0; i < 20; ++i) {
      // Progress of the awaited thread alone changes the total the check compares, though t itself
      // stands still.
      if (row.awaited_runs) probe.thread_samples[u].cycles += 1000;
      if (row.wake_ms == -1) {
        probe.last_wake_ms = probe.last_sleep_ms = -1;
      } else if (row.wake_ms != 0) {
        probe.last_wake_ms = probe.Tick();
        // The stamps are taken before the round moves the tick on. In the first round the tick is
        // 1000000, so the sleep time is 970000; the check then sees 1030000, and 970000 + 60000
        // just reaches it, so the wake counts as recent.
        probe.last_sleep_ms = static_cast<std::int64_t>(probe.Tick()) + row.sleep_ms;
      }
      Rounds(1);
      if (i == 5) {
        EXPECT_TRUE(Causes().empty()) << "six rounds are not enough";
      }
    }
    ASSERT_EQ(Causes().size(), row.dumps);
    if (!row.dumps) continue;
    EXPECT_EQ(Causes()[0], L"Cause: Process watcher, deadlock suspected");
    EXPECT_EQ(recording_->kernel_dumps(), 1);
  }
  // A thread that cannot be opened any more is no longer watched.
  Fresh();
  Start();
  tracker_->TrackThreadWait(true, 4321);
  Rounds(1);
  EXPECT_TRUE(tracker_->Copy().empty());
}

TEST_F(WatcherChecks, AHungWindowIsDumpedWhenItHasNotAnsweredByTheNextRound) {
  struct Row {
    const char* name;
    bool answers;
    std::size_t dumps;
  } rows[] = {{"never answers", false, 1}, {"answers before the next round", true, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    ScriptedProbe& probe = Start(CrashGuardInstallFlags::WatchGuiHang);
    probe.active_window = reinterpret_cast<HWND>(0x1234);
    probe.hung = true;
    probe.answers = row.answers;
    Rounds(1);
    EXPECT_EQ(probe.probes_sent, 1);
    EXPECT_TRUE(Causes().empty()) << "a window reported hung gets a round to answer";
    // The second round pumps the messages. Without an answer it dumps; with one, the window still
    // reported hung is probed again each round and not dumped.
    Rounds(5);
    ASSERT_EQ(Causes().size(), row.dumps);
    if (row.dumps) {
      EXPECT_EQ(Causes()[0], L"Cause: Process watcher, suspected GUI thread hang");
      EXPECT_EQ(recording_->dumps()[0].fraction, 256) << "full memory is not forced";
      EXPECT_EQ(Logged("Detected a hang in GUI thread through IsHungAppWindow+SendMessageCallback. Attempting to "
                       "dump process..."),
                1);
      EXPECT_EQ(probe.probes_sent, 1) << "no probe after the dump";
    }
  }
}

}  // namespace
}  // namespace plx::crashguard
