/*
 * Drives the checker with scripted checkers that log their calls to a shared Trace and can halt at
 * a Gate. The gates stop the worker at a known point, so the tests of stopping and waiting need no
 * sleeps to hit the right moment. Results are compared as "id/severity" strings, as trace events
 * and as log lines. The last test covers the text templates and the unregistered state.
 */
#include "services/compat/comp_checker_impl.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "offers/local_storage.h"
#include "services/compat/tests/compat_test_support.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::compat::testing {
namespace {

// A door a checker may wait at until the test opens it; `arrived` tells the test the checker is there.
class Gate {
 public:
  // Announces the arrival, then waits; the wait releases the mutex, so Open can get in. An opened
  // gate stays open, and later calls pass straight through.
  void Pass() {
    std::unique_lock lock(m_);
    arrived_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  void WaitArrived() {
    std::unique_lock lock(m_);
    // The predicate makes the order irrelevant: if the checker arrived before this call, it
    // returns at once.
    cv_.wait(lock, [this] { return arrived_; });
  }
  void Open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool arrived_ = false, open_ = false;
};

// The worker adds events while the test thread may read them, hence the lock and the copy returned
// by Get.
struct Trace {
  std::mutex m;
  std::vector<std::string> events;
  void Add(std::string e) {
    std::lock_guard lock(m);
    events.push_back(std::move(e));
  }
  std::vector<std::string> Get() {
    std::lock_guard lock(m);
    return events;
  }
};

// A scripted checker: its issue, an optional gate in Check or in Finish, and an optional failure.
class Scripted : public CompIssueChecker {
 public:
  Scripted(std::string name, Trace& trace, std::int32_t id, std::int32_t severity, bool issue = true)
      : CompIssueChecker(id, L"CI_T"), issue_found_(issue), name_(std::move(name)), trace_(trace) {
    issue_.severity = severity;
  }
  Gate* check_gate = nullptr;
  Gate* finish_gate = nullptr;
  bool throws = false;
  std::size_t run_seen = 0;

  int Check(LocalStorage&, bool* out) override {
    trace_.Add(name_ + " check");
    if (check_gate) check_gate->Pass();
    // Thrown before Report, so the flag keeps its previous value.
    if (throws) throw exceptions::error("scripted failure");
    return Report(issue_found_, out);
  }
  void Finish(LocalStorage&, const CompCheckerList& run) override {
    run_seen = run.size();
    // The gate comes before the trace entry: a checker held here has not logged its finish yet.
    if (finish_gate) finish_gate->Pass();
    trace_.Add(name_ + " finish");
  }
  // Public so that a test can change the outcome between two runs of the same object.
  bool issue_found_;

 private:
  std::string name_;
  Trace& trace_;
};

class CompCheckerRun : public plx::testing::scaled_machine_test {
 protected:
  void SetUp() override {
    scaled_machine_test::SetUp();
    // Log lines left by an earlier test must not satisfy this one's expectations.
    ClearLog();
  }
  std::shared_ptr<Scripted> Make(std::string name, std::int32_t id, std::int32_t severity, bool issue = true) {
    return std::make_shared<Scripted>(std::move(name), trace, id, severity, issue);
  }
  // The checkers under test keep a pointer to the store and references to the trace. As fixture
  // members both outlive the checker objects local to a test body.
  LocalStorage storage;
  Trace trace;
};

TEST_F(CompCheckerRun, ChecksAllThenFinishesAllAndOrdersTheIssuesBySeverity) {
  auto a = Make("a", 1, 3), b = Make("b", 2, 1, false), c = Make("c", 3, 2);
  c->issue_found_ = true;
  CompCheckerImpl checker(&storage, {a, b, c}, {}, {});
  EXPECT_EQ(checker.GetCheckType(), 0);
  ASSERT_EQ(checker.Start(CompChecker::kIntro), 0);
  checker.WaitUntilEnded();
  // The event of b's Finish shows that Finish also runs for a checker without an issue. Reading
  // the trace and run_seen here is sound because the run has ended.
  EXPECT_EQ(trace.Get(), (std::vector<std::string>{"a check", "b check", "c check", "a finish", "b finish", "c finish"}));
  EXPECT_EQ(a->run_seen, 3u) << "Finish sees the run's whole list";
  EXPECT_EQ(Ids(checker.GetIssues()), (std::vector<std::string>{"3/2", "1/3"}));
  EXPECT_EQ(checker.GetMaxSeverity(), 3);
  EXPECT_EQ(checker.GetCheckType(), 1);
  EXPECT_EQ(storage.last_check_type, 1);
  EXPECT_TRUE(LoggedLine("Compatibility check type 'Intro' starting"));
  EXPECT_TRUE(LoggedLine("Compatibility check type 'Intro' ended, maximum severity is 3"));
}

TEST_F(CompCheckerRun, TypesSelectTheirListAndAnotherTypeNone) {
  auto intro = Make("intro", 1, 2), install = Make("install", 2, 2), pre = Make("pre", 9, 3);
  CompCheckerImpl checker(&storage, {intro}, {install}, {pre});
  const struct {
    std::int32_t type;
    const char* name;
    std::vector<std::string> ids;
  } cases[] = {{2, "Install", {"2/2"}}, {3, "PreIntro", {"9/3"}}, {1, "Intro", {"1/2"}}, {7, "", {}}, {0, "", {}}};
  for (const auto& c : cases) {
    ClearLog();
    ASSERT_EQ(checker.Start(c.type), 0);
    checker.WaitUntilEnded();
    EXPECT_EQ(Ids(checker.GetIssues()), c.ids) << c.type;
    EXPECT_TRUE(LoggedLine(std::string("Compatibility check type '") + c.name + "' starting")) << c.type;
    // With one-digit ids the severity starts at the third character: "9/3" gives "3". Types 7 and
    // 0 have no issues, yet their runs still log both lines, with an empty name and severity 0.
    EXPECT_TRUE(LoggedLine(std::string("Compatibility check type '") + c.name + "' ended, maximum severity is " +
                           (c.ids.empty() ? "0" : c.ids[0].substr(2))))
        << c.type;
    EXPECT_EQ(storage.last_check_type, c.type);
  }
}

TEST_F(CompCheckerRun, ASecondRunReplacesTheFirstsIssues) {
  auto a = Make("a", 1, 2), b = Make("b", 2, 1);
  CompCheckerImpl checker(&storage, {a, b}, {}, {});
  checker.Start(1);
  checker.WaitUntilEnded();
  ASSERT_EQ(Ids(checker.GetIssues()), (std::vector<std::string>{"2/1", "1/2"}));
  // Changed only after the first run has ended, so the worker does not read the field at the same
  // time.
  a->issue_found_ = false;  // fixed in between
  checker.Start(1);
  checker.WaitUntilEnded();
  EXPECT_EQ(Ids(checker.GetIssues()), (std::vector<std::string>{"2/1"}));
  EXPECT_EQ(checker.GetMaxSeverity(), 1);
}

TEST_F(CompCheckerRun, AFailingCheckEndsTheRunWithoutIssuesOrEndLine) {
  auto a = Make("a", 1, 3), b = Make("b", 2, 2), c = Make("c", 3, 2);
  // The failure falls in the Check pass, before any issue is collected. That is why a's finding
  // does not reach the list either, and c is never checked.
  b->throws = true;
  CompCheckerImpl checker(&storage, {a, b, c}, {}, {});
  checker.Start(1);
  checker.WaitUntilEnded();
  EXPECT_EQ(trace.Get(), (std::vector<std::string>{"a check", "b check"}));
  EXPECT_TRUE(checker.GetIssues().empty());
  EXPECT_EQ(checker.GetMaxSeverity(), 0);
  EXPECT_FALSE(LoggedLine("Compatibility check type 'Intro' ended"));
  EXPECT_TRUE(LoggedLine("Compatibility check type 'Intro' stopped: scripted failure"));
}

TEST_F(CompCheckerRun, AStartDuringARunStopsItBeforeItsNextCheckerAndWaitsForIt) {
  Gate gate;
  auto a = Make("a", 1, 3), b = Make("b", 2, 2), x = Make("x", 5, 2);
  a->check_gate = &gate;
  CompCheckerImpl checker(&storage, {a, b}, {x}, {});
  checker.Start(1);
  gate.WaitArrived();
  // Start blocks until a's Check returns, and that Check waits for the gate this thread opens.
  // Called directly, it would hang the test.
  std::thread second([&checker] { checker.Start(2); });
  while (!checker.StopRequested()) std::this_thread::yield();
  // Opened only after the stop request is visible; any earlier, the first run could move on to b
  // and the trace would differ.
  gate.Open();
  second.join();
  checker.WaitUntilEnded();
  // The first run never got to b; the second run began only after the first had ended.
  EXPECT_EQ(trace.Get(), (std::vector<std::string>{"a check", "x check", "x finish"}));
  EXPECT_EQ(Ids(checker.GetIssues()), (std::vector<std::string>{"5/2"}));
  EXPECT_EQ(checker.GetCheckType(), 2);
}

TEST_F(CompCheckerRun, WaitGivesUpOnAStalledRunAndTheListReadIsWhole) {
  Gate gate;
  auto a = Make("a", 1, 3), b = Make("b", 2, 1);
  // Holding b in Finish, not in Check, means a's issue is already published when the worker halts.
  b->finish_gate = &gate;
  CompCheckerImpl checker(&storage, {a, b}, {}, {});
  checker.Start(1);
  gate.WaitArrived();
  checker.Wait();  // 3000 ms of the machine's time
  // Readable while the worker is held, because Finish runs without the list's lock. The severity
  // order appears only after the gate opens and the run completes.
  EXPECT_EQ(Ids(checker.GetIssues()), (std::vector<std::string>{"1/3"})) << "what the run collected so far";
  EXPECT_EQ(checker.GetMaxSeverity(), 3);
  gate.Open();
  checker.WaitUntilEnded();
  EXPECT_EQ(Ids(checker.GetIssues()), (std::vector<std::string>{"2/1", "1/3"}));
}

TEST_F(CompCheckerRun, TerminateStopsBeforeTheNextChecker) {
  Gate gate;
  auto a = Make("a", 1, 3), b = Make("b", 2, 1);
  a->check_gate = &gate;
  CompCheckerImpl checker(&storage, {a, b}, {}, {});
  checker.Start(1);
  gate.WaitArrived();
  std::thread terminator([&checker] { checker.Terminate(); });
  while (!checker.StopRequested()) std::this_thread::yield();
  gate.Open();
  terminator.join();
  EXPECT_EQ(trace.Get(), (std::vector<std::string>{"a check"}));
  // The finding of a was reported by its Check, but issues are collected in the Finish pass, which
  // this run never reached.
  EXPECT_TRUE(checker.GetIssues().empty());
}

TEST_F(CompCheckerRun, PreIntroHasCheckersOnlyForTheAllInOneEditionsWithoutMigration) {
  const struct {
    std::int32_t edition;
    bool migrating;
    bool checkers;
  } cases[] = {{21, false, true}, {22, false, true}, {21, true, false}, {1, false, false}, {23, false, false}};
  for (const auto& c : cases) {
    // Set before the checker is built, since its constructor reads the edition. The case with
    // edition 21 and migration shows that the migration flag alone empties the list.
    storage.edition = c.edition;
    CompCheckerImpl checker(&storage, c.migrating);
    EXPECT_EQ(!checker.list(CompChecker::kPreIntro).empty(), c.checkers) << c.edition << " " << c.migrating;
    EXPECT_EQ(checker.list(CompChecker::kIntro).size(), 4u);
    EXPECT_EQ(checker.list(CompChecker::kInstall).size(), 2u);
  }
}

TEST(SetupTexts, PlaceholdersAreFilledInOrderAndCutToTheBuffer) {
  EXPECT_EQ(FormatSetupText(L"Free space: %I64u MB (Required %I64u MB)", {L"2047", L"2048"}),
            L"Free space: 2047 MB (Required 2048 MB)");
  EXPECT_EQ(FormatSetupText(L"disk %s", {L""}), L"disk ");
  EXPECT_EQ(FormatSetupText(L"100%% %s %s", {L"a"}), L"100% a ");
  // The untrimmed text would have 307 characters: 300 from the argument and 7 from the template.
  EXPECT_EQ(FormatSetupText(L"path '%s'", {std::wstring(300, L'x')}).size(), 199u);
  // The registration is process-wide, so it is emptied here in case an earlier test left functions
  // behind.
  RegisterEngineServices({}, {});
  EXPECT_EQ(GetSetupString(1212), L"");
  EXPECT_FALSE(GetUiInstanceName());
}

}  // namespace
}  // namespace plx::compat::testing
