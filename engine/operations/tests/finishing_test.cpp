// The finishing run of a delayed installation over a product whose program part is defined by the test:
// the pre-finishing's guards, a run with nothing recorded, phase 1.5 installing its recorded groups (and
// settling the flag when nothing is left) but not those of phase 2, and failures that keep the records for
// a later run.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/operations/tests/operation_doubles.h"
#include "engine/operations/tests/product_run_fixture.h"
#include "engine/operations/tests/served_release.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "system/registry/registry_functions.h"

// Runs the pre-finishing, the finishing and the whole dispatched operation over a product whose
// groups each write one registry value, so that an installed group can be seen in the registry. A
// test defines the program part, records groups under phase 1 (phase 1.5 in the log) or phase 2,
// runs the finishing, and then compares the returned outcome, the error code, the log and the
// saved setup state. The records and the delayed flag in the setup state link the steps: a phase
// that succeeds removes its record, and a failed one keeps it for the next run.
PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

// Must be the key that Group() writes into its script, since Installed() looks for the values
// here.
constexpr const wchar_t* kKey = L"SOFTWARE\\Acme\\Shield";

// A program group whose install list writes a value named after it.
std::string Group(const std::string& name) {
  // Group("Core") yields an install action that sets the value "Core" to "on". The name is used
  // both as the group's name and as the value's, which lets Installed() take a group name.
  return "<group name='" + name +
         "'><action-list op='install'><registry-set-value order='1'><root-key>HKEY_LOCAL_MACHINE</root-key>"
         "<key>SOFTWARE\\Acme\\Shield</key><name>" +
         name + "</name><value-string>on</value-string></registry-set-value></action-list></group>";
}

class Finishing : public testing::OperationsRun<> {
 protected:
  // Leaves the run owing a finishing with no phase recorded and the definitions still empty. A
  // test that skips DefineProgram() therefore has no program part to evaluate.
  void SetUp() override {
    OperationsRun::SetUp();
    state().edition = 1;
    // The operation that /instop:finish_delayed_installation parses to, as the test of the run
    // without pages asserts.
    state().operation = 18;
    process().CreatePkgEngine();
    process().SetGroupDefinitions(std::make_unique<GroupDefinitions>());
    process().progress()->AddListener(&listener_);
    ini().SetSetupFolder(testing::kSetupFolder, false);
    ini().SetDelayedInstallation(true);
    // As the initialisation hands the run's hub to the store.
    storage().progress = process().progress();
  }
  void TearDown() override {
    // The listener is a member of this class and is destroyed before the base's members, so the
    // hub must not keep its address.
    process().progress()->RemoveListener(&listener_);
    OperationsRun::TearDown();
  }

  // The program part with the groups "Core" (installed already), "qis_gen_gui" and "qis_gui_cef".
  void DefineProgram() {
    // All three groups sit in one package and have the same kind of install list; they differ only
    // in what the setup state says about them.
    std::string xml = "<products><pkg-defs><pkg name='pkg_program'>";
    for (const char* name : {"Core", "qis_gen_gui", "qis_gui_cef"}) xml += "<group name='" + std::string(name) + "'/>";
    xml += "</pkg></pkg-defs><part-defs><part type='program'><pkg-list><pkg name='pkg_program'/></pkg-list></part>"
           "</part-defs><group-defs>" +
           Group("Core") + Group("qis_gen_gui") + Group("qis_gui_cef") + "</group-defs></products>";
    const std::vector<std::uint8_t> bytes(xml.begin(), xml.end());
    ASSERT_EQ(process().group_definitions()->Load(L"program", bytes, state()), 0);
    // Marks "Core" as installed in the setup state only. Its registry value is not written, so a
    // value found later would mean that the run had installed it again.
    ini().parts[L"program"].groups = {{L"Core", 1}};
  }
  // Changes the setup state in memory. Key 1 is phase 1.5 and key 2 is phase 2.
  void Record(std::uint8_t phase, std::set<std::wstring> groups) {
    DelayedPhase record;
    record.components = std::move(groups);
    ini().SetDelayedPhase(phase, record);
  }
  bool Installed(const wchar_t* group) {
    std::wstring value;
    return registry::get_string(HKEY_LOCAL_MACHINE, kKey, group, value) && value == L"on";
  }
  // The setup state as the file holds it now.
  SetupIni Saved() {
    // Reads the file into a new object, so a check on it proves that the run saved its changes and
    // did not merely alter ini().
    SetupIni saved;
    saved.SetSetupFolder(testing::kSetupFolder, false);
    EXPECT_TRUE(saved.Read());
    return saved;
  }
  int Finish() { return process().SgwFinishing(&storage(), nullptr); }
  LocalStorage& storage() { return *process().local_storage(); }

  testing::FinishListener listener_;
};

TEST_F(Finishing, PreFinishingRunsOnlyWhileAFinishingRunIsOwedAndNoRestartIsOutstanding) {
  struct Row {
    bool owed;
    bool reboot;
    int outcome;
    const char* line;
  };
  // The third row has both reasons to refuse and the fourth only the restart: with no finishing
  // owed, that is the message given, whether or not a restart is outstanding.
  const Row rows[] = {
      {true, false, 3, nullptr},
      {false, false, 2, "PreFinishing operation has been already performed!"},
      {false, true, 2, "PreFinishing operation has been already performed!"},
      {true, true, 2, "PreFinishing operation has been cancelled because reboot is required!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.owed << row.reboot);
    // The record is shared by all rows; without clearing it, a line from an earlier row would be
    // counted again.
    log::testing::calls().clear();
    listener_.percents.clear();
    ini().SetDelayedInstallation(row.owed);
    state().reboot_needed = row.reboot;
    EXPECT_EQ(process().SgwPreFinishing(&storage(), nullptr), row.outcome);
    EXPECT_EQ(process().error_code(), row.outcome == 3 ? 0u : 0xA104u);
    if (row.line) {
      EXPECT_EQ(Logged(row.line, log::level::warning), 1u);
    }
    // Counts both messages together, so a row that logs the wrong one, or both, fails here even if
    // its own line was found.
    const std::size_t warnings = Logged("PreFinishing operation has been already performed!") +
                                 Logged("PreFinishing operation has been cancelled because reboot is required!");
    EXPECT_EQ(warnings, row.line ? 1u : 0u);
    EXPECT_EQ(process().progress()->GetPercent0(), 50) << "100 of 200";
  }
}

TEST_F(Finishing, NothingRecordedEndsWithNothingToUpdateWithoutFailingTheOutro) {
  DefineProgram();
  // Outcome 4 is also what a failed run returns. Here the result fields tell the difference: the
  // code is 0xA005 but result_failed stays false.
  EXPECT_EQ(Finish(), 4);
  EXPECT_EQ(process().error_code(), 0xA005u);
  EXPECT_FALSE(storage().result_failed);
  EXPECT_EQ(storage().result_code, 0xA005u);
  EXPECT_EQ(storage().result_kind, 1);
  EXPECT_EQ(JsonEvents(2), (std::vector<std::string>{"70.5", "70.6"}));
  EXPECT_FALSE(Installed(L"qis_gen_gui"));
}

TEST_F(Finishing, PhaseOneAndAHalfInstallsTheRecordedGroupsAndSettlesTheFlagWhenNothingIsLeft) {
  DefineProgram();
  // "Core" is not recorded and is already installed, so only these two groups are due.
  Record(1, {L"qis_gen_gui", L"qis_gui_cef"});
  EXPECT_EQ(Finish(), 3);
  EXPECT_EQ(process().error_code(), 0u);
  EXPECT_TRUE(Installed(L"qis_gen_gui"));
  EXPECT_TRUE(Installed(L"qis_gui_cef"));
  EXPECT_FALSE(Installed(L"Core")) << "installed already: not installed again";
  for (const wchar_t* group : {L"qis_gen_gui", L"qis_gui_cef"}) {
    // The selection has to show up both in the run's state and in the local storage, which are
    // separate objects.
    EXPECT_TRUE(state().selected_groups.at(L"program").IsSelected(group));
    EXPECT_TRUE(storage().selected_groups.at(L"program").IsSelected(group));
  }
  EXPECT_EQ(storage().finishing_stage, 2);
  EXPECT_NE(std::find(listener_.percents.begin(), listener_.percents.end(), 50), listener_.percents.end())
      << "the bar continues from half";
  // Checked in the file, because a later process learns from there whether a finishing is still
  // owed.
  const SetupIni saved = Saved();
  EXPECT_TRUE(saved.delayed_phases.empty());
  EXPECT_FALSE(saved.delayed_needed) << "no finishing run is owed for ever";
  EXPECT_FALSE(storage().result_failed);
  EXPECT_EQ(JsonEvents(2), (std::vector<std::string>{"70.5", "70.6"}));

  // Cleared so that the count of 1 below belongs to the second call. That call is refused because
  // the run has just settled the flag.
  log::testing::calls().clear();
  EXPECT_EQ(process().SgwPreFinishing(&storage(), nullptr), 2);
  EXPECT_EQ(Logged("PreFinishing operation has been already performed!"), 1u);
}

TEST_F(Finishing, AFailedPhaseOneAndAHalfKeepsBothRecordsAndSkipsPhaseTwo) {
  // No program part is defined: the group evaluation fails.
  Record(1, {L"qis_gen_gui"});
  // Phase 2 has work waiting, so its absence from the log below comes from the failure before it
  // and not from an empty record.
  Record(2, {L"qis_cmp_kelvane"});
  EXPECT_EQ(Finish(), 4);
  EXPECT_EQ(process().error_code(), 0xA10Cu);
  EXPECT_EQ(Logged("Finishing product installation has failed with code 0x0000A10C!", log::level::error), 1u);
  // The text is the common beginning of both phase 2 start lines, so neither of its steps may have
  // begun.
  EXPECT_EQ(Logged("Finishing product installation (phase 2"), 0u);
  EXPECT_EQ(ini().delayed_phases.size(), 2u);
  EXPECT_TRUE(ini().delayed_needed);
  EXPECT_TRUE(storage().result_failed);
  EXPECT_EQ(storage().result_code, 0xA10Cu);
}

// Phase 1.5 succeeds and loses its record, while phase 2 stops in its first step. No update server
// is started here, unlike in the last test.
TEST_F(Finishing, AFailedDefinitionsStepKeepsThePhaseTwoRecordAndTheFlag) {
  DefineProgram();
  Record(1, {L"qis_gen_gui"});
  Record(2, {L"qis_cmp_kelvane"});
  EXPECT_EQ(Finish(), 4);
  EXPECT_TRUE(Installed(L"qis_gen_gui"));
  EXPECT_EQ(Logged("Finishing product installation (phase 2 - update to full VPS) has started."), 1u);
  // The second step's start line is missing: the groups of phase 2 are not attempted once the
  // definitions step has failed.
  EXPECT_EQ(Logged("Finishing product installation (phase 2 - installing Chrome, Toolbar) has started."), 0u);
  // The stage moves on to 3 when phase 2 is entered, even though it then fails; it does not mean
  // that the phase is complete.
  EXPECT_EQ(storage().finishing_stage, 3);
  const SetupIni saved = Saved();
  EXPECT_EQ(saved.delayed_phases.count(1), 0u);
  EXPECT_EQ(saved.delayed_phases.count(2), 1u);
  EXPECT_TRUE(saved.delayed_needed);
  EXPECT_TRUE(ini().delayed_needed);
}

// The groups of phase 2 have no dependency that keeps them unselected: phase 1.5 still leaves them to
// their phase (here its definitions step fails, so they stay uninstalled and recorded as such).
TEST_F(Finishing, PhaseOneAndAHalfLeavesTheGroupsOfPhaseTwoToTheirPhase) {
  DefineProgram();
  Record(1, {L"qis_gen_gui"});
  // DefineProgram() gives this group the same install list as the recorded one, so only its phase
  // 2 record can hold it back in phase 1.5.
  Record(2, {L"qis_gui_cef"});
  EXPECT_EQ(Finish(), 4);
  EXPECT_EQ(Logged("Finishing product installation (phase 2 - update to full VPS) has started."), 1u);
  EXPECT_TRUE(Installed(L"qis_gen_gui"));
  EXPECT_FALSE(Installed(L"qis_gui_cef"));
  const SetupIni saved = Saved();
  // The setup state must agree with the registry: a group noted as installed too early would be
  // taken for done by a later run.
  EXPECT_TRUE(saved.IsGroupInstalled(L"qis_gen_gui"));
  EXPECT_FALSE(saved.IsGroupInstalled(L"qis_gui_cef"));
  EXPECT_EQ(saved.delayed_phases.count(2), 1u);
}

TEST_F(Finishing, ARunWithoutPagesEndsWithTheFinishingsCode) {
  DefineProgram();
  state().ParseCommandLine(L"mervik.exe /instop:finish_delayed_installation /silent");
  ASSERT_EQ(state().operation, 18);
  // Set after the command line has been parsed, so that parsing cannot overwrite it.
  state().start_mode = 1;
  EXPECT_EQ(process().DispatchOperation(), 0xA005u) << "no phase recorded";

  // Continues with the same process after the first dispatch. There is now something to install,
  // so the refusal comes from the restart alone, and the record must survive it.
  state().reboot_needed = true;
  Record(1, {L"qis_gen_gui"});
  EXPECT_EQ(process().DispatchOperation(), 0xA104u) << "a restart is outstanding";
  EXPECT_FALSE(Installed(L"qis_gen_gui"));
  EXPECT_EQ(ini().delayed_phases.count(1), 1u);
}

TEST_F(Finishing, TheServiceHearsOfTheStepsOfASessionOnly) {
  DefineProgram();
  // The connection is given the program folder without its first three characters, the drive
  // prefix.
  testing::ServiceConnection service(
      platform::to_utf8(std::wstring(testing::kProgramFolder).substr(3)));
  for (const int session : {0, 5}) {
    SCOPED_TRACE(session);
    // Both rounds share one service; its record is emptied so that the second round's tasks are
    // not mixed with the first's.
    service.service().forget_record();
    // Recorded anew in each round, because a phase that succeeds takes its record away.
    Record(1, {L"qis_gen_gui"});
    state().session_id = session;
    Finish();
    EXPECT_FALSE(service.bound()) << "the task channel's level";
    if (session == 0) {
      EXPECT_TRUE(service.tasks().empty());
    } else {
      EXPECT_EQ(service.tasks(), (std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>>{{5, 1, 3}}));
      EXPECT_GE(service.progress().size(), 2u) << "the hub's progress reached the service";
    }
  }
}

// Against the update server: phase 1.5 installs its groups from what is installed, phase 2 downloads the
// latest definitions and installs them before its own group; the run then owes nothing more.
TEST_F(Finishing, PhaseTwoDownloadsTheLatestDefinitionsAndSettlesTheRun) {
  DefineProgram();
  Record(1, {L"qis_gen_gui"});
  Record(2, {L"qis_gui_cef"});
  plx::testing::net::update_server server;
  // The served script uses the same Group() helper, so Installed(L"VpsCore") shows whether the
  // downloaded definitions were really installed.
  const std::string script =
      "<products><pkg-defs><pkg name='vps_files'><group name='VpsCore'/></pkg></pkg-defs><part-defs><part type='vps'>"
      "<pkg-list><pkg name='vps_files'/></pkg-list></part></part-defs><group-defs>" + Group("VpsCore") +
      "</group-defs></products>";
  testing::ServeRelease(machine(), server, "Program Files/Dorad Software/Dorad/setup",
                        {L"prod-vps.vpx", L"vps", L"vps", 0x1800, script, L"vps_files", L"%ROPATH%\\vps.txt"});
  // The engine's modes and setup folder have to be in place before Finish(), which starts the
  // download.
  process().pkg_engine()->SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeInstalled, L"qis");
  process().pkg_engine()->SetSetupDir(testing::kSetupFolder);

  EXPECT_EQ(Finish(), 3);

  EXPECT_EQ(process().error_code(), 0u);
  EXPECT_TRUE(Installed(L"qis_gen_gui"));
  EXPECT_TRUE(Installed(L"VpsCore")) << "the downloaded definitions were installed";
  EXPECT_TRUE(Installed(L"qis_gui_cef"));
  std::vector<std::string> asked;
  // Only the paths are collected, and the two searches below accept further requests in any order.
  for (const auto& request : server.requests()) asked.push_back(request.target);
  EXPECT_NE(std::find(asked.begin(), asked.end(), "/repo/prod-vps.vpx"), asked.end());
  EXPECT_NE(std::find(asked.begin(), asked.end(), "/repo/vps_files-21.vpx"), asked.end());
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(server.failures().empty()) << server.failures().front();
  EXPECT_EQ(Logged("Finishing product installation (phase 2 - installing Chrome, Toolbar) has started."), 1u);
  EXPECT_TRUE(ini().delayed_phases.empty());
  EXPECT_FALSE(ini().delayed_needed);
  EXPECT_EQ(storage().finishing_stage, 3);

  // With both records gone and the flag cleared, a further pre-finishing must be refused as
  // already performed.
  log::testing::calls().clear();
  EXPECT_EQ(process().SgwPreFinishing(&storage(), nullptr), 2);
  EXPECT_EQ(Logged("PreFinishing operation has been already performed!", log::level::warning), 1u);
}

}  // namespace
}  // namespace plx::mervik
