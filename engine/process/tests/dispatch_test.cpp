// The dispatch by start mode and operation through a process whose wizard operations and GUI flows answer
// scripted outcomes, and the flows the run performs itself: the installer copy, the silent-uninstall
// authorisation and the forbidden-version question.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/log/tests/recording_logger.h"
#include "engine/operations/tests/corvil_fixture.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/logged_lines.h"
#include "engine/process/tests/scripted_checker.h"
#include "offers/local_storage.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "system/shell/launch_queue.h"
#include "tests/support/closed_folder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"
#include "tools/repo/release_builder.h"
#include "tools/sign/footer_signer.h"
#include "tools/sign/host_files.h"

// Runs a process object through chosen pairs of start mode and operation, then checks which
// operations and flows were called, what value and error code came back, and what landed in the
// launch queue. DispatchProcess replaces the wizard operations and GUI flows with recorders that
// answer scripted numbers, while the dispatch around them stays the real code. The Dispatch
// fixture builds it over a test machine whose C: drive maps to host files. A test scripts outcomes
// and state first and then calls Start. Call list, script, error code and queue persist between
// Start calls of one test, so loops clear or count what they compare.
PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::Issue;
using testing::Logged;
using testing::ScriptedChecker;

// Records every operation and flow called and answers the scripted outcome (3 when none is scripted).
class DispatchProcess : public MervikProcess {
 public:
  // Holds names in call order, including steps that fail, and tests compare it as a whole, so a
  // missing, extra or reordered call shows up.
  std::vector<std::string> calls;
  // Keyed by the exact name passed to Answer. A key that matches no name has no effect: the step
  // then answers 3.
  std::map<std::string, int> outcomes;
  // Kept apart from the outcomes because this value is the run's result itself, not an outcome to
  // be mapped.
  std::uint32_t complete_update = 0;
  std::uint32_t error_left = 0;  // the error code a failing operation leaves

  // Records the call before looking up its outcome, and uses find so that the lookup adds no entry
  // to the script.
  int Answer(const std::string& name) {
    calls.push_back(name);
    const auto found = outcomes.find(name);
    const int outcome = found == outcomes.end() ? 3 : found->second;
    // Outcomes 3 and 2 leave the error code alone, so a test can see what the dispatch does with
    // an older one. Any other outcome writes error_left even when it is 0: with 123 set before and
    // outcome 7, the operation leaves 0 and the dispatch has to supply the 7.
    if (outcome != 3 && outcome != 2) set_error_code(error_left);
    return outcome;
  }
  using MervikProcess::UseLaunchQueue;

  // These overrides ignore the storage and wizard they receive, so the tests see only that a step
  // ran, not what it was given.
  int SgwUpdate(LocalStorage*, GuiWizard*) override { return Answer("SgwUpdate"); }
  int SgwPreChange(LocalStorage*, GuiWizard*) override { return Answer("SgwPreChange"); }
  int SgwChange(LocalStorage*, GuiWizard*) override { return Answer("SgwChange"); }
  int SgwRepair(LocalStorage*, GuiWizard*) override { return Answer("SgwRepair"); }
  int SgwUninstall(LocalStorage*, GuiWizard*) override { return Answer("SgwUninstall"); }
  int SgwPreUninstall(LocalStorage*, GuiWizard*) override { return Answer("SgwPreUninstall"); }
  int SgwPreInstall(LocalStorage*, GuiWizard*) override { return Answer("SgwPreInstall"); }
  int SgwInstall(LocalStorage*, GuiWizard*) override { return Answer("SgwInstall"); }
  int SgwSfxSetupUpdate(LocalStorage*, GuiWizard*) override { return Answer("SgwSfxSetupUpdate"); }
  int SgwPreFinishing(LocalStorage*, GuiWizard*) override { return Answer("SgwPreFinishing"); }
  int SgwFinishing(LocalStorage*, GuiWizard*) override { return Answer("SgwFinishing"); }
  int SgwUpdateVps(LocalStorage*, GuiWizard*) override { return Answer("SgwUpdateVps"); }
  int SgwUpdatePackages(LocalStorage*, GuiWizard*) override { return Answer("SgwUpdatePackages"); }
  int SgwSfxClear(LocalStorage*, GuiWizard*) override { return Answer("SgwSfxClear"); }
  int CheckForUpdates() override { return Answer("CheckForUpdates"); }
  // Leaves the error code untouched, which lets a test prove that the dispatch does not change it
  // for this operation either.
  std::uint32_t PerformCompleteUpdate() override {
    calls.push_back("PerformCompleteUpdate");
    return complete_update;
  }
  // No expected list contains this name, so a call to it would fail the comparison.
  void ApplySilentOffers(const wchar_t*) override { calls.push_back("ApplySilentOffers"); }
  // Notes the call in both cases, but runs the real collection only on request; otherwise it
  // reports 0 and writes no files.
  int SgnCollectZ4Stats(LocalStorage* storage) override {
    calls.push_back("SgnCollectZ4Stats");
    return real_z4_stats ? MervikProcess::SgnCollectZ4Stats(storage) : 0;
  }
  bool real_z4_stats = false;
  // The operation that a flow's pages choose (as the action page's choice reaches the state); 0: none.
  int operation_chosen = 0;
  // Stores the chosen operation before answering, so code that reads the state after the flow
  // finds the page's choice instead of the value given to Start.
  int RunGuiFlow(GuiFlow flow) override {
    if (operation_chosen) state().operation = operation_chosen;
    // Indexed by the numeric value of the flow, so the order must follow the GuiFlow enumerators.
    // A new enumerator needs its name at the same position; one beyond the last name would read
    // past the array.
    static const char* const names[] = {"RunInstall", "RunClear", "RunSfxSetupUpdate", "RunUpdateWithoutConsent",
                                        "RunRepairWithoutConsent", "RunChangeInteractive", "RunUpdate", "RunRepair",
                                        "RunUninstall", "RunMaintenance", "RunChange", "RunDefinitionsUpdate",
                                        "RunFinishing"};
    return Answer(names[static_cast<int>(flow)]);
  }
};

// Owns the process and the queue for one test. The process only borrows the queue, so it is
// attached after Init and detached before the process goes away.
class Dispatch : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    // The recorder is shared, so lines from an earlier test would otherwise spoil the counts that
    // Logged returns.
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    files::create_directories(L"C:\\P\\setup");
    process_ = std::make_unique<DispatchProcess>();
    // Path symbols are set before Init, with the folder created above as the setup folder. The
    // files that tests place under C:\P\setup rely on this choice.
    process_->state().InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
    ASSERT_EQ(process_->Init(), 0u);
    process_->UseLaunchQueue(&queue_);
  }
  void TearDown() override {
    // Detached first, so that Shutdown no longer reaches the entries a test has queued.
    process_->UseLaunchQueue(nullptr);
    process_->Shutdown();
    process_.reset();
    // The base class comes last because the process is shut down while the test machine is still
    // in place.
    machine_test::TearDown();
  }
  // Sets both values on each call, so an operation chosen by a flow in an earlier run does not
  // carry over. Other state does carry over, such as the command line, a needed reboot or an
  // installed product.
  std::uint32_t Start(int mode, int operation) {
    process_->state().start_mode = mode;
    process_->state().operation = operation;
    return process_->DispatchOperation();
  }
  // C:\<name> holding a small program image signed for `key_set` (-1: unsigned).
  std::wstring WriteProgram(const std::string& name, int key_set, char fill = 0x5A) {
    // The image is 300 bytes of the fill value, signed in memory before it is written. The fill
    // lets a test tell two files of the same name apart. The target folder must exist, since the
    // stream does not create it.
    std::vector<std::uint8_t> bytes(300, static_cast<std::uint8_t>(fill));
    plx::sign::sign_for_key_set(bytes, key_set);
    std::ofstream(machine().host_c(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return L"C:\\" + platform::from_utf8(name);
  }
  DispatchProcess& process() { return *process_; }
  // The boot-time rename and delete store as one text.
  static std::wstring PendingRenames() {
    const wchar_t* key = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    // The first query asks only for the size in bytes; a missing value gives an empty text. The
    // second query fills the buffer.
    DWORD size = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS) {
      return {};
    }
    // Converts bytes to characters and adds one spare. The nulls between the stored strings remain
    // in the text, and find searches across them because the string knows its own length.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    RegGetValueW(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, text.data(),
                 &size);
    return text;
  }

  // Declared before the process so that it is destroyed after it, even if TearDown did not finish.
  System::LaunchQueue queue_;
  std::unique_ptr<DispatchProcess> process_;
};

using Calls = std::vector<std::string>;

// Nothing is scripted, so each step answers 3 and each row must end with 0. The same operation
// leads to different flows by mode: operation 2 gives RunInstall in mode 2, RunMaintenance in mode
// 4 and RunFinishing in mode 16.
TEST_F(Dispatch, StartModeAndOperationSelectTheFlow) {
  struct Row {
    int mode, operation;
    Calls calls;
  };
  const Row rows[] = {
      {4, 10, {"RunUpdateWithoutConsent"}},   {4, 5, {"RunRepairWithoutConsent"}},
      {4, 3, {"RunChangeInteractive"}},      {4, 8, {"RunUpdate"}},
      {4, 19, {"RunUpdate"}},                {4, 4, {"RunRepair"}},
      {4, 6, {"RunUninstall"}},              {4, 2, {"RunMaintenance"}},
      {5, 6, {"RunChange"}},                 {12, 13, {"RunDefinitionsUpdate"}},
      {13, 3, {"SgwUpdateVps"}},             {1, 13, {"CheckForUpdates"}},
      {1, 8, {"SgwUpdate"}},                 {1, 19, {"SgwUpdate"}},
      {1, 7, {"SgwUpdate"}},                 {16, 10, {"SgwUpdate"}},
      {1, 11, {"PerformCompleteUpdate"}},    {1, 3, {"SgwPreChange", "SgwChange"}},
      {1, 4, {"SgwRepair"}},                 {1, 5, {"SgwRepair"}},
      {1, 16, {"SgwUpdatePackages"}},        {1, 20, {"SgwUpdatePackages"}},
      {1, 17, {"SgwUpdatePackages"}},        {16, 18, {"RunFinishing"}},
      {16, 2, {"RunFinishing"}},             {1, 18, {"SgwPreFinishing", "SgwFinishing"}},
      {2, 2, {"RunInstall"}},                {14, 1, {"RunClear"}},
      {15, 1, {"SgwSfxClear"}},              {3, 2, {"SgwPreInstall", "SgwInstall"}},
      {10, 1, {"RunSfxSetupUpdate"}},        {11, 1, {"SgwSfxSetupUpdate"}},
      {8, 2, {"RunSfxSetupUpdate"}},
  };
  for (const Row& row : rows) {
    process().calls.clear();
    EXPECT_EQ(Start(row.mode, row.operation), 0u) << row.mode << "/" << row.operation;
    EXPECT_EQ(process().calls, row.calls) << row.mode << "/" << row.operation;
  }
}

// All three end with the same code, and the empty call list shows that the dispatch gives up
// before it reaches an operation.
TEST_F(Dispatch, OperationsWithoutAFlowCannotContinue) {
  // send_stats, install and none outside the self-extracting starts.
  for (const int operation : {14, 2, 1}) {
    process().calls.clear();
    EXPECT_EQ(Start(1, operation), 0xA003u) << operation;
    EXPECT_TRUE(process().calls.empty());
  }
}

// Operation 5 in mode 1 calls SgwRepair alone, so that single outcome decides the run. Outcome 3
// becomes 0, 2 becomes 0xA104, and another outcome yields the error code it left or, if that is 0,
// the outcome itself.
TEST_F(Dispatch, OutcomeMapping) {
  struct Row {
    int outcome;
    std::uint32_t error_left, result;
  };
  // A failure that leaves no code of its own still fails the run (with the outcome).
  const Row rows[] = {{3, 0, 0}, {2, 0, 0xA104}, {50, 0x80070005, 0x80070005}, {7, 0, 7}};
  for (const Row& row : rows) {
    // A leftover code that must not survive: success has to reset it to 0 and a cancelled run has
    // to replace it with 0xA104.
    process().set_error_code(123);
    process().error_left = row.error_left;
    process().outcomes["SgwRepair"] = row.outcome;
    EXPECT_EQ(Start(1, 5), row.result) << row.outcome;
    // Expected error code: 0 after success, otherwise equal to the returned value.
    const std::uint32_t error = row.outcome == 3 ? 0 : row.result;
    EXPECT_EQ(process().error_code(), error) << row.outcome;
  }
}

// The second step may run only after the first answered 3, for the change and for the finishing
// pair alike.
TEST_F(Dispatch, TwoStepRowsStopOnAFirstOutcomeOtherThanDone) {
  struct Row {
    int operation;
    std::string first, second;
  };
  const Row rows[] = {{3, "SgwPreChange", "SgwChange"}, {18, "SgwPreFinishing", "SgwFinishing"}};
  for (const Row& row : rows) {
    for (const int outcome : {2, 50}) {
      process().calls.clear();
      // Assigning the whole map also drops the script of the previous row or pass.
      process().outcomes = {{row.first, outcome}};
      process().error_left = 31;
      EXPECT_EQ(Start(1, row.operation), outcome == 2 ? 0xA104u : 31u);
      EXPECT_EQ(process().calls, Calls{row.first});
    }
    process().calls.clear();
    // Now the first step is unscripted and answers 3, so the second is reached, and its 2 is
    // mapped to 0xA104 just as the first step's was.
    process().outcomes = {{row.second, 2}};
    EXPECT_EQ(Start(1, row.operation), 0xA104u);
    EXPECT_EQ(process().calls, (Calls{row.first, row.second}));
  }
}

// With neither a fetched definition nor a server file prepared, 50 comes back both as the result
// and as the error code.
TEST_F(Dispatch, ConfigurationRefreshWithoutServerDefinitionsFails) {
  EXPECT_EQ(Start(1, 21), 50u);
  EXPECT_EQ(process().error_code(), 50u);
}

TEST_F(Dispatch, ConfigurationRefreshAppliesWhatTheServiceDataSyncFetched) {
  const auto sync = std::make_shared<testing::FakeCorvilSync>();
  sync->fetched_definitions = "[Mervik]\r\nZ4BlockingStats=9\r\n";
  // The module is set globally, not on the process, so it has to be taken out again before the
  // next test. The local pointer keeps the fake alive for the checks after that.
  SetCorvilSyncModuleForTests(sync);
  testing::PutServers(L"C:\\P\\setup", "CorvilUrl=https://cfg.dorad.test/sync\n");
  // Seeds an old error code to show that a successful refresh clears it.
  process().set_error_code(7);
  EXPECT_EQ(Start(1, 21), 0u);
  SetCorvilSyncModuleForTests(nullptr);
  EXPECT_EQ(process().error_code(), 0u);
  EXPECT_NE(sync->service_callback, nullptr);
  // The fetched text must reach config.def unchanged, line ends included.
  EXPECT_EQ(testing::Text(L"C:\\P\\setup\\config.def"), *sync->fetched_definitions);
}

// Here 2 and 3 are plain results and must not go through the outcome mapping, which would turn
// them into 0xA104 and 0. The error code of 9 stays as it was.
TEST_F(Dispatch, CompleteUpdateValueIsTheResultAsItIs) {
  for (const std::uint32_t value : {0u, 2u, 3u, 0xA104u}) {
    process().complete_update = value;
    process().set_error_code(9);
    EXPECT_EQ(Start(1, 11), value);
    EXPECT_EQ(process().error_code(), 9u);
  }
}

// A cancelled first step ends the run before SgwInstall, and the UI program is not queued either.
TEST_F(Dispatch, SilentInstallStopsAfterAFailedPreInstall) {
  process().outcomes = {{"SgwPreInstall", 2}};
  EXPECT_EQ(Start(3, 2), 0xA104u);
  EXPECT_EQ(process().calls, Calls{"SgwPreInstall"});
  EXPECT_TRUE(queue_.entries().empty());
}

// The product-line statistics of a blocked installation run for real: a folder of the blocking product that
// cannot be listed is left out of them, and the run still ends as cancelled. The collector cannot be reached.
TEST_F(Dispatch, ABlockedSilentInstallCollectsProductLineStatisticsBestEffort) {
  const wchar_t* key = L"Software\\Dorad Software\\Dorad";
  const std::wstring folder = L"C:\\Program Files\\Dorad";
  // The size is given in bytes and includes the terminating null: 22 characters of path plus one
  // make 23 times the character size.
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, L"ProgramFolder", REG_SZ, folder.c_str(),
                            static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  std::filesystem::create_directories(machine().host_c("Program Files/Dorad"));
  ASSERT_TRUE(plx::testing::CreateClosedFolder(L"C:\\Program Files\\Dorad\\Closed")) << GetLastError();

  // Switches from the recording stub to the real collection, which writes its files into the setup
  // folder set on the next line.
  process().real_z4_stats = true;
  process().local_storage()->SetSetupFolder(L"C:\\P\\setup");
  process().local_storage()->z4_blocking_stats = 1;
  auto checker = std::make_shared<ScriptedChecker>();
  CompIssue issue = Issue(L"another antivirus", 3);
  issue.id = 9;
  // Filed under check type 3, which is asked first, with severity 3, the one that blocks.
  checker->issues = {{3, {issue}}};
  process().local_storage()->compatibility_checker = checker;
  process().state().SetRebootNeeded();  // no UI program queued
  EXPECT_EQ(Start(3, 2), 0xA104u);
  EXPECT_EQ(process().calls, (Calls{"SgwPreInstall", "SgnCollectZ4Stats"}));
  Json::Value payload;
  std::ifstream stats(machine().host_c("P/setup/Z4Stats.txt"));
  ASSERT_TRUE(Json::Reader().parse(stats, payload));
  const Json::Value& product = payload["products"][0];
  // The registry part of the product is still reported; only program_dir, the part that needs the
  // folder listing, is absent.
  EXPECT_EQ(product["install_registry_key"][0]["values"]["program_folder"].asString(), "C:\\Program Files\\Dorad");
  EXPECT_FALSE(product.isMember("program_dir"));
  EXPECT_TRUE(std::filesystem::exists(machine().host_c("P/setup/Z4TolbinSent.txt")));
  // The GUI's call runs the same collection.
  std::filesystem::remove(machine().host_c("P/setup/Z4Stats.txt"));
  // Z4Stats.txt was just removed, so finding it again proves that this second call wrote it.
  EXPECT_EQ(process().SgnCollectZ4Stats(process().local_storage()), 0);
  EXPECT_TRUE(std::filesystem::exists(machine().host_c("P/setup/Z4Stats.txt")));
}

// Check types are asked in the order 3, 1, 2, each started and waited for before the next. An
// issue of severity 3 ends the run with 0xA104 after its type, so later types are never started;
// severities 0 to 2 let the installation go on.
TEST_F(Dispatch, SilentInstallStopsAtTheFirstCheckTypeWithABlockingIssue) {
  struct Row {
    const char* name;
    std::map<std::int32_t, std::vector<CompIssue>> issues;
    std::vector<std::string> checks;
    std::uint32_t result;
    Calls calls;
    // Counts the logged issues of the type that blocked, including its milder ones: the first row
    // expects 2, for the severity 3 and the severity 1 issue. Without a blocking issue nothing is
    // listed, so the third row expects 0.
    std::size_t issue_lines;
  };
  const std::vector<std::string> all = {"Start 3", "WaitUntilEnded", "Start 1", "WaitUntilEnded", "Start 2",
                                         "WaitUntilEnded"};
  const Row rows[] = {
      {"blocking in kind 1",
       {{1, {Issue(L"BFE is off", 3), Issue(L"low disk", 1)}}, {2, {Issue(L"never asked", 3)}}},
       {"Start 3", "WaitUntilEnded", "Start 1", "WaitUntilEnded"},
       0xA104,
       {"SgwPreInstall", "SgnCollectZ4Stats"},
       2},
      {"blocking in kind 3 only", {{3, {Issue(L"conflict", 3)}}}, {"Start 3", "WaitUntilEnded"}, 0xA104,
       {"SgwPreInstall", "SgnCollectZ4Stats"}, 1},
      {"issues that do not block", {{3, {Issue(L"a", 1)}}, {1, {Issue(L"b", 2)}}, {2, {Issue(L"c", 0)}}}, all, 0,
       {"SgwPreInstall", "SgwInstall"}, 0},
      {"blocking in kind 2", {{2, {Issue(L"case-sensitive folder", 3)}}}, all, 0xA104,
       {"SgwPreInstall", "SgnCollectZ4Stats"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log::testing::calls().clear();
    process().calls.clear();
    // A new checker for each row starts with an empty call list, so the order of checks can be
    // compared directly.
    auto checker = std::make_shared<ScriptedChecker>();
    checker->issues = row.issues;
    process().local_storage()->compatibility_checker = checker;
    process().state().SetRebootNeeded();  // no UI program queued
    EXPECT_EQ(Start(3, 2), row.result);
    EXPECT_EQ(process().calls, row.calls);
    EXPECT_EQ(checker->calls, row.checks);
    const bool blocked = row.result != 0;
    EXPECT_EQ(process().error_code(), row.result);
    EXPECT_EQ(Logged("Some blocking issues were found during the silent installation:", log::level::notice),
              blocked ? 1u : 0u);
    std::size_t issue_lines = 0;
    for (const auto& call : log::testing::calls_snapshot()) {
      // Searching backwards from position 0 can only match at the start, so this is a prefix test
      // that ignores the same text further inside a line.
      if (testing::LineText(call).rfind(" - issue: ", 0) == 0 && call.level == log::level::error) ++issue_lines;
    }
    EXPECT_EQ(issue_lines, row.issue_lines);
  }
  // The log is cleared at the start of each row, so this sees the last row only; that row must
  // stay last.
  EXPECT_EQ(Logged(" - issue: case-sensitive folder", log::level::error), 1u);
}

// After the setup part is updated, the restart carries on with the program's part: update_setup
// turns into update_vps_and_program. The edition argument is dropped because the requested edition
// 12 equals the real edition 12.
TEST_F(Dispatch, ControlPanelSetupUpdateQueuesTheRestart) {
  process().setup_state().engine_program_path = L"C:\\P\\setup\\mervik.exe";
  process().setup_state().setup_ini.real_edition = 12;
  process().state().command_line = CommandLine(L"C:\\P\\setup\\mervik.exe /instop:update_setup /edition:12 /mode:4");
  process().state().edition = 12;
  ASSERT_EQ(Start(4, 8), 0u);
  ASSERT_EQ(queue_.entries().size(), 1u);
  const System::LaunchQueue::Entry& entry = queue_.entries()[0];
  EXPECT_EQ(entry.path, L"C:\\P\\setup\\mervik.exe");
  // This flag belongs to the queue entry and is separate from the /wait argument below, which is
  // passed to the started program.
  EXPECT_FALSE(entry.wait);
  EXPECT_EQ(entry.arguments.find(L"edition"), std::wstring::npos) << platform::to_utf8(entry.arguments);
  EXPECT_NE(entry.arguments.find(L"/instop:update_vps_and_program"), std::wstring::npos);
  EXPECT_NE(entry.arguments.find(L"/wait"), std::wstring::npos);
  // The old command line's own program name must not be repeated among the arguments, as the entry
  // already carries the path.
  EXPECT_EQ(entry.arguments.find(L"mervik.exe"), std::wstring::npos);
}

// The real edition is 10 and the requested one 12, so this time the restart has to name
// /edition:12. The second run shows that operation 4 restarts with repair.
TEST_F(Dispatch, ControlPanelRestartNamesANewEditionAndRepair) {
  process().setup_state().engine_program_path = L"C:\\P\\setup\\mervik.exe";
  process().setup_state().setup_ini.real_edition = 10;
  process().state().command_line = CommandLine(L"C:\\P\\setup\\mervik.exe /instop:update_setup");
  process().state().edition = 12;
  ASSERT_EQ(Start(4, 19), 0u);
  ASSERT_EQ(Start(4, 4), 0u);
  ASSERT_EQ(queue_.entries().size(), 2u);
  EXPECT_NE(queue_.entries()[0].arguments.find(L"/edition:12"), std::wstring::npos);
  EXPECT_NE(queue_.entries()[1].arguments.find(L"/instop:repair"), std::wstring::npos);
}

// The maintenance flow's repair or update of the setup part restarts the setup for the program's, as the
// flows of those operations do; a change, or a cancelled repair, restarts nothing.
TEST_F(Dispatch, TheMaintenanceFlowsSetupRepairOrUpdateQueuesTheRestart) {
  process().setup_state().engine_program_path = L"C:\\P\\setup\\mervik.exe";
  process().state().command_line = CommandLine(L"C:\\P\\setup\\mervik.exe /control_panel");
  struct Row {
    int chosen;
    int outcome;
    const wchar_t* instop;  // null: nothing queued
  };
  const Row rows[] = {{4, 3, L"/instop:repair"},       {19, 3, L"/instop:update_vps_and_program"},
                      {8, 3, L"/instop:update_vps_and_program"}, {3, 3, nullptr}, {6, 3, nullptr},
                      {4, 2, nullptr}, {1, 3, nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.chosen << " ending " << row.outcome);
    // The queue is not cleared between rows, so each row is judged by how many entries it adds.
    const std::size_t before = queue_.entries().size();
    // Start passes operation 1, so the restart can only come from the operation the flow stores
    // while it runs.
    process().operation_chosen = row.chosen;
    process().outcomes = {{"RunMaintenance", row.outcome}};
    Start(4, 1);
    // Calls pile up over the rows as well, hence the look at the last one only.
    EXPECT_EQ(process().calls.back(), "RunMaintenance");
    if (!row.instop) {
      EXPECT_EQ(queue_.entries().size(), before);
      continue;
    }
    ASSERT_EQ(queue_.entries().size(), before + 1);
    const std::wstring& arguments = queue_.entries().back().arguments;
    EXPECT_NE(arguments.find(row.instop), std::wstring::npos) << platform::to_utf8(arguments);
    // Arguments of the old command line are carried over alongside the new operation.
    EXPECT_NE(arguments.find(L"/control_panel"), std::wstring::npos) << platform::to_utf8(arguments);
    EXPECT_NE(arguments.find(L"/wait"), std::wstring::npos) << platform::to_utf8(arguments);
  }
}

// The flow was reached but cancelled, so the setup part was not updated and there is no restart to
// queue.
TEST_F(Dispatch, CancelledControlPanelUpdateQueuesNothing) {
  process().outcomes = {{"RunUpdate", 2}};
  EXPECT_EQ(Start(4, 8), 0xA104u);
  EXPECT_TRUE(queue_.entries().empty());
}

TEST_F(Dispatch, SuccessfulSilentInstallQueuesTheUiProgram) {
  // Expanded with the process's own symbols, so the test does not fix the folder of the UI program
  // itself.
  const std::wstring ui = process().state().mSymbols.ExpandPath(L"%ROPATH%");
  files::create_directories(ui);
  const std::wstring program = ui + L"\\" + branding::GetThisUiExeName();
  // Drops the first three characters, C:\, because WriteProgram adds the drive itself. The file is
  // unsigned and is still expected in the queue.
  WriteProgram(platform::to_utf8(program.substr(3)), -1);
  ASSERT_EQ(Start(3, 2), 0u);
  ASSERT_EQ(queue_.entries().size(), 1u);
  EXPECT_EQ(queue_.entries()[0].path, program);
  EXPECT_EQ(queue_.entries()[0].arguments, L"/nogui");
  EXPECT_EQ(queue_.entries()[0].mode, System::LaunchMode::ForAllUsers);
  EXPECT_FALSE(queue_.entries()[0].wait);
  // A restart pending queues nothing.
  process().state().SetRebootNeeded();
  // The installation succeeds again, but the count stays at the one entry from the first run.
  ASSERT_EQ(Start(3, 2), 0u);
  EXPECT_EQ(queue_.entries().size(), 1u);
}

// A new-installer record overrides the default program in three situations, and its extra
// arguments go at the end of the command line. The three starts below fill the queue in the order
// of the expected paths.
TEST_F(Dispatch, TheSetupProgramRecordNamesTheFolderProgramAndExtraArguments) {
  NewInstallerInfo record;
  record.directory = L"New";
  record.launcher = L"setup.exe";
  record.params = L"/from_record";
  process().setup_state().setup_ini.SetNewInstaller(record);
  process().state().container_folder = L"C:\\S";
  ASSERT_TRUE(files::create_directories(L"C:\\S\\New"));
  WriteProgram("S/New/setup.exe", 1);
  process().state().command_line = CommandLine(L"C:\\S\\mervik.exe /sfx /sfxstorage:C:\\S /silent");

  // Without a product the program starts from the self-extracting folder; with one, from its copy.
  ASSERT_EQ(Start(11, 1), 0u);
  // From here on the program is copied below the setup folder's Sfx folder and started from there.
  process().state().product_installed = true;
  ASSERT_EQ(Start(11, 1), 0u);
  // The control panel's restart starts the record's program of the setup folder.
  process().state().command_line = CommandLine(L"C:\\P\\setup\\mervik.exe /instop:repair_setup");
  ASSERT_EQ(Start(4, 4), 0u);

  ASSERT_EQ(queue_.entries().size(), 3u);
  const std::wstring paths[] = {L"C:\\S\\New\\setup.exe", L"C:\\P\\setup\\Sfx\\New\\setup.exe",
                                L"C:\\P\\setup\\New\\setup.exe"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const System::LaunchQueue::Entry& entry = queue_.entries()[i];
    EXPECT_EQ(entry.path, paths[i]);
    const std::wstring& arguments = entry.arguments;
    // The expected ending is 13 characters long, a space plus the 12 of /from_record. On shorter
    // arguments the subtraction would wrap around, so the length is asserted first.
    ASSERT_GE(arguments.size(), 13u);
    EXPECT_EQ(arguments.substr(arguments.size() - 13), L" /from_record") << platform::to_utf8(arguments);
  }
  // The second start must really have made the copy, not just queued its path.
  EXPECT_TRUE(files::file_exists(L"C:\\P\\setup\\Sfx\\New\\setup.exe"));
}

// Without a record, the queued program is mervik.exe in the container folder, not the engine
// program path set here.
TEST_F(Dispatch, SfxSetupUpdateQueuesTheUpdatedSetupProgram) {
  process().setup_state().engine_program_path = L"C:\\P\\setup\\mervik.exe";
  process().state().container_folder = L"C:\\S";
  process().state().command_line =
      CommandLine(L"C:\\S\\mervik.exe /sfx:C:\\stub.exe /online_installer:1 /sfxstorage:C:\\S /silent");
  ASSERT_EQ(Start(11, 1), 0u);
  ASSERT_EQ(queue_.entries().size(), 1u);
  const System::LaunchQueue::Entry& entry = queue_.entries()[0];
  EXPECT_EQ(entry.path, L"C:\\S\\mervik.exe");
  EXPECT_TRUE(entry.wait);
  EXPECT_EQ(entry.signature_kinds, std::optional<std::uint32_t>(18));
  const std::string arguments = platform::to_utf8(entry.arguments);
  // Arguments meant for the finished run are filtered: /silent is kept, while the stub's path,
  // /online_installer:1 and the program's own name are left out.
  EXPECT_NE(arguments.find("/silent"), std::string::npos) << arguments;
  EXPECT_EQ(arguments.find("stub.exe"), std::string::npos) << arguments;
  EXPECT_EQ(arguments.find("/online_installer:1"), std::string::npos) << arguments;
  EXPECT_EQ(arguments.find("S\\mervik.exe"), std::string::npos) << arguments;

  // Cancelled, nothing is queued.
  process().outcomes = {{"SgwSfxSetupUpdate", 2}};
  EXPECT_EQ(Start(11, 1), 0xA104u);
  // The entry from the first run is still there, so an unchanged count means the cancelled run
  // added nothing.
  EXPECT_EQ(queue_.entries().size(), 1u);
}

TEST_F(Dispatch, CopySfx) {
  const std::wstring signed_file = WriteProgram("inst.exe", 1);
  process().state().command_line = CommandLine(L"mervik.exe /copy_sfx:" + signed_file);
  // An older copy is overwritten.
  files::create_directories(L"C:\\P\\setup\\Sfx");
  // The old copy is filled with 0x11 and the new one with 0x5A, so the first byte read below tells
  // which of them is in place.
  WriteProgram("P\\setup\\Sfx\\inst.exe", 1, 0x11);
  EXPECT_EQ(Start(7, 1), 0u);
  EXPECT_EQ(Logged("SuperCopyFile('C:\\inst.exe', 'C:\\P\\setup\\Sfx\\inst.exe') - ok"), 1u);
  std::ifstream copied(machine().host_c("P/setup/Sfx/inst.exe"), std::ios::binary);
  EXPECT_EQ(copied.get(), 0x5A);
  // The temporary name must be gone after success, and the loop below expects the same after a
  // refusal.
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("P/setup/Sfx/inst.exe.tmp")));

  // An unsigned program and one signed for key set 4 are both refused with 0xA001, and neither
  // leaves a file in the target folder.
  for (const int key_set : {-1, 4}) {
    const std::wstring other = WriteProgram("other.exe", key_set);
    process().state().command_line = CommandLine(L"mervik.exe /copy_sfx:" + other);
    EXPECT_EQ(Start(7, 1), 0xA001u) << key_set;
    EXPECT_FALSE(std::filesystem::exists(machine().host_c("P/setup/Sfx/other.exe")));
    EXPECT_FALSE(std::filesystem::exists(machine().host_c("P/setup/Sfx/other.exe.tmp")));
  }
  EXPECT_EQ(Logged("Signature of 'C:\\other.exe' is invalid.", log::level::error), 2u);
}

TEST_F(Dispatch, SilentUninstallNeedsItsAuthorisation) {
  // The test program's parent is no setup program: only Stats.ini can allow it.
  EXPECT_EQ(Start(1, 6), 5u);
  EXPECT_EQ(Logged("Silent uninstall has not been enabled!", log::level::error), 1u);
  // The refusal comes before any step, so not even SgwPreUninstall was called.
  EXPECT_TRUE(process().calls.empty());

  // The temporary stream is closed at the end of this statement, so the setting is on disk before
  // Start runs.
  std::ofstream(machine().host_c("P/setup/Stats.ini")) << "[Common]\nSilentUninstallEnabled=1\n";
  EXPECT_EQ(Start(1, 6), 0u);
  EXPECT_EQ(process().calls, (Calls{"SgwPreUninstall", "SgwUninstall"}));

  process().calls.clear();
  process().outcomes = {{"SgwPreUninstall", 2}};
  EXPECT_EQ(Start(1, 6), 0xA104u);
  EXPECT_EQ(process().calls, Calls{"SgwPreUninstall"});
}

TEST_F(Dispatch, VersionQuestionWithoutProgramOrDescription) {
  // Both runs in this test answer 0, and the old code 7 must be cleared even though the version is
  // unknown.
  process().set_error_code(7);
  EXPECT_EQ(Start(1, 22), 0u);
  EXPECT_EQ(process().error_code(), 0u);
  EXPECT_EQ(Logged("Unable to get current program version info!", log::level::error), 1u);

  // With a version known but no description in the folder, the answer is still that the version is
  // not forbidden.
  process().setup_state().setup_ini.parts[L"program"].current.version = 0x10002;
  EXPECT_EQ(Start(1, 22), 0u);
  EXPECT_EQ(Logged("Program version 0x10002 is not forbidden.", log::level::notice), 1u);
}

// Each later row changes one thing from the first, the signer, the options or the program name,
// and that alone must turn exit code 0 into 5, the code an unauthorised silent uninstall returns.
TEST_F(Dispatch, SilentUninstallFromTheSetupParentNeedsItsNameOptionsAndSigner) {
  struct Row {
    const char* name;
    const char* parent;  // below C:\\Parent
    const wchar_t* options;
    int key_set;
    DWORD exit_code;
  };
  const Row rows[] = {
      {"setup program of brand 1's signer", "MERVIK.EXE", L"/sfx /median", 1, 0},
      {"signer of the other brand", "MERVIK.EXE", L"/sfx /median", 4, 5},
      {"without median", "MERVIK.EXE", L"/sfx", 1, 5},
      {"unsigned", "MERVIK.EXE", L"/sfx /median", -1, 5},
      {"another program", "setup.exe", L"/sfx /median", 1, 5},
  };
  // Written once for all rows, since only the parent's name, options and signature vary.
  const std::string plan = "C:\\Peers\\silent_uninstall_peer.exe\nwait\n";
  std::ofstream(machine().host_c("stub.txt"), std::ios::binary) << plan;
  plx::testing::install_peer(machine().host_c("Peers/silent_uninstall_peer.exe"), "silent_uninstall_peer");
  std::filesystem::create_directories(machine().host_c("Parent"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The parent is the installer stub peer's image under the row's name, signed for the row's set.
    std::vector<std::uint8_t> image = plx::sign::read_all(plx::testing::peer_program("installer_stub_peer").string());
    plx::sign::sign_for_key_set(image, row.key_set);
    const std::filesystem::path host = machine().host_c(std::string("Parent/") + row.parent);
    // Four rows share the name MERVIK.EXE, so the image of the previous row is removed before the
    // new one is written.
    std::filesystem::remove(host);
    plx::sign::write_all(host.string(), image);
    // The image was written as plain bytes, so the right to execute it has to be granted before it
    // can be started.
    std::filesystem::permissions(host, std::filesystem::perms::owner_all);
    const auto output = plx::testing::run_program(L"\"C:\\Parent\\" + platform::from_utf8(row.parent) + L"\" " +
                                                  row.options);
    ASSERT_TRUE(output.started);
    EXPECT_EQ(output.exit_code, row.exit_code);
  }
}

// Result 2 means forbidden and 0 allowed. A version in the list settles the question without the
// assistant; otherwise the assistant's answer decides, even when the list is empty.
TEST_F(Dispatch, VersionQuestionAsksTheForbiddenListThenTheUpdateAssistant) {
  constexpr std::uint32_t kVersion = 0x19030010;
  struct Row {
    const char* name;
    std::vector<std::uint32_t> forbidden;
    // The first row scripts forbidden=1 although the assistant is not to be asked, so its result
    // alone could not show who answered; the calls file does.
    const char* answers;
    std::uint32_t result;
    bool assistant_asked;
  };
  const Row rows[] = {
      {"in the forbidden list", {0x19030001, kVersion}, "forbidden=1\n", 2, false},
      {"the assistant forbids it", {0x19030001}, "forbidden=1\n", 2, true},
      {"the assistant allows it", {}, "forbidden=0\n", 0, true},
  };
  process().setup_state().setup_ini.parts[L"program"].current.version = kVersion;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log::testing::calls().clear();
    repo::release_spec spec;
    spec.forbidden = row.forbidden;
    spec.uat = {L"uat-7.vpx", PLX_TEST_UAT_LIBRARY};
    // Each row builds a fresh release and writes its files into the setup folder, replacing those
    // of the row before.
    for (const repo::built_file& file : repo::build_release(spec)) {
      plx::sign::write_all(machine().host_c("P/setup/" + platform::to_utf8(file.name)).string(), file.bytes);
    }
    // Its existence is the sign that the assistant was asked, so a file left by an earlier row
    // must not remain.
    std::filesystem::remove(machine().host_c("P/setup/uat_calls.txt"));
    std::ofstream(machine().host_c("P/setup/uat_answers.txt"), std::ios::binary) << row.answers;
    process().set_error_code(0);
    EXPECT_EQ(Start(1, 22), row.result);
    EXPECT_EQ(Logged(row.result ? "Program version 0x19030010 is forbidden." : "Program version 0x19030010 is not forbidden.",
                     log::level::notice),
              1u);
    EXPECT_EQ(std::filesystem::exists(machine().host_c("P/setup/uat_calls.txt")), row.assistant_asked);
  }
}

// The run is cancelled on purpose: the Sfx folder has to be entered in the boot-time store even
// when the installation did not happen.
TEST_F(Dispatch, SelfExtractingRunSchedulesItsCopiesForDeletion) {
  files::create_directories(L"C:\\P\\setup\\Sfx");
  process().outcomes = {{"RunInstall", 2}};
  EXPECT_EQ(Start(2, 2), 0xA104u);
  EXPECT_NE(PendingRenames().find(L"C:\\P\\setup\\Sfx"), std::wstring::npos);
}

}  // namespace
}  // namespace plx::mervik
