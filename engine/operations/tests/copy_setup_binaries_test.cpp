// The copy of the setup binaries: the "setup" part's install actions alone, its packages updated first only for
// the latest part source, the progress muted only around them and the package engine's part source restored.
#include <gtest/gtest.h>

#include <fstream>

#include "base/files/directories/directories.h"
#include "engine/operations/tests/served_release.h"
#include "engine/process/tests/group_fixture.h"
#include "engine/progress/progress_callback.h"
#include "platform/windows.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

// How many logged lines contain `part`.
std::size_t LoggedContaining(const std::string& part) {
  std::size_t n = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    if (testing::LineText(call).find(part) != std::string::npos) ++n;
  }
  return n;
}

constexpr const wchar_t* kOldBinary = L"C:\\P\\setup\\old.bin";

class CopySetupBinaries : public testing::GroupRun {
 protected:
  void SetUp() override {
    GroupRun::SetUp();
    state().edition = 12;
    DefineBinaries();
    std::ofstream(machine().host_c("P/setup/old.bin")) << "old";
    ASSERT_TRUE(files::file_exists(kOldBinary));
    // The package engine knows the part; without a servers.def any attempt to update it fails.
    process().CreatePkgEngine().FindOrCreatePart(L"setup");
    process().pkg_engine()->source = kCallersSource;
  }

  // One selected group of the package "pkg_setup" whose install action deletes the old binary.
  void DefineBinaries() {
    Define(L"setup", {{"Binaries",
                       "<action-list op='install'><delete-path order='1'><path>" + std::string("C:\\P\\setup\\old.bin") +
                           "</path></delete-path></action-list><dependency><or-list><set-selected/>"
                       "<is-group-installed name='Binaries'/></or-list></dependency>"}});
  }

  // The delete action stages the binary's removal in the run's file transaction.
  static std::size_t ActionRuns() { return LoggedContaining("File added to transaction ('C:\\P\\setup\\old.bin'"); }

  bool Unmuted() {
    process().progress()->SetTitle(L"after");
    return process().progress()->GetTitle() == L"after";
  }

  static constexpr int kCallersSource = 7;  // neither source: shows that the caller's value comes back
};

TEST_F(CopySetupBinaries, InstalledPackagesRunOnlyTheActions) {
  EXPECT_EQ(process().CopySetupBinaries(PkgEngine::ModeInstalled, false, &process()), 0u);
  EXPECT_EQ(ActionRuns(), 1u) << "the setup part's install action ran";
  EXPECT_EQ(process().pkg_engine()->source, kCallersSource);
  EXPECT_TRUE(Unmuted());
  EXPECT_EQ(Logged("CopySetupBinaries has started."), 1u);
  EXPECT_EQ(LoggedContaining("ChooseServer"), 0u) << "no server is asked for the installed packages";
}

TEST_F(CopySetupBinaries, LatestPackagesAreUpdatedBeforeAnyAction) {
  const std::uint32_t result = process().CopySetupBinaries(PkgEngine::ModeLatest, false, &process());
  EXPECT_NE(result, 0u) << "the update of the packages came first and failed";
  EXPECT_EQ(ActionRuns(), 0u) << "no action runs after a failed package update";
  EXPECT_GE(LoggedContaining("ChooseServer"), 1u);
  EXPECT_EQ(process().pkg_engine()->source, kCallersSource);
  EXPECT_TRUE(Unmuted());
}

TEST_F(CopySetupBinaries, AFailingGroupEvaluationRunsNoAction) {
  process().SetGroupDefinitions(std::make_unique<GroupDefinitions>());  // no "setup" part defined
  EXPECT_EQ(process().CopySetupBinaries(PkgEngine::ModeLatest, true, &process()), 0xA10Cu);
  EXPECT_EQ(ActionRuns(), 0u);
  EXPECT_EQ(LoggedContaining("ChooseServer"), 0u) << "nothing was fetched";
  EXPECT_EQ(process().pkg_engine()->source, kCallersSource);
  EXPECT_TRUE(Unmuted());
}

// Against the update server: the setup part's latest description is loaded from it; the copy with the latest
// part source fetches the part's package and then runs its action, with the installed one it asks nothing.
TEST_F(CopySetupBinaries, TheLatestPackagesAreFetchedFromTheServerBeforeTheActions) {
  plx::testing::net::update_server server;
  testing::ServeRelease(machine(), server, "P/setup",
                        {L"prod-pgm.vpx", L"setup", L"stp", 0x19030000u | 2000u, "", L"pkg_setup", L"%SETUPPATH%\\new.bin"});
  PkgEngine& engine = *process().pkg_engine();
  engine.SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeLatest, L"qis");
  engine.SetSetupDir(L"C:\\P\\setup");
  PartRequest request;
  request.programProduct = 1;
  request.partTypes = {L"setup"};
  std::wstring reason;
  ASSERT_EQ(engine.LoadLatestProdAndParts(request, false, reason), 0u) << platform::to_utf8(reason);
  DefineBinaries();  // the loaded part's own script replaced the test's definition of the part
  engine.source = kCallersSource;
  const std::size_t asked_before = server.requests().size();

  EXPECT_EQ(process().CopySetupBinaries(PkgEngine::ModeLatest, false, &process()), 0u);

  std::vector<std::string> asked;
  for (std::size_t i = asked_before; i < server.requests().size(); ++i) asked.push_back(server.requests()[i].target);
  EXPECT_EQ(asked, std::vector<std::string>{"/repo/pkg_setup-21.vpx"});
  EXPECT_TRUE(files::file_exists(L"C:\\P\\setup\\pkg_setup-21.vpx"));
  EXPECT_EQ(ActionRuns(), 1u) << "the action ran after the package came";
  EXPECT_TRUE(Unmuted());

  // The installed part source asks the server for nothing and runs the action again.
  const std::size_t asked_after = server.requests().size();
  EXPECT_EQ(process().CopySetupBinaries(PkgEngine::ModeInstalled, false, &process()), 0u);
  EXPECT_EQ(server.requests().size(), asked_after);
  EXPECT_EQ(ActionRuns(), 2u);
  EXPECT_EQ(engine.source, kCallersSource);
  EXPECT_TRUE(server.failures().empty()) << server.failures().front();
}

}  // namespace
}  // namespace plx::mervik
