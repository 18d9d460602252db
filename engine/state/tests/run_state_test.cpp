// The run record's path symbols, predicates and reboot bookkeeping.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "engine/state/mervik_state.h"
#include "packages/tests/test_files.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/transaction/pending_renames_store.h"
#include "script/transaction/rvrt_store.h"
#include "settings/product_paths/product_paths.h"
#include "engine/state/tests/fresh_windows.h"
#include "engine/state/tests/reboot_values.h"
#include "engine/state/tests/stub_chain.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

std::wstring Symbol(const MervikState& state, const wchar_t* name) {
  const auto found = state.mSymbols.table().find(name);
  return found == state.mSymbols.table().end() ? L"<none>" : found->second.value;
}

struct PlatformCase {
  const wchar_t* architecture;
  const wchar_t* ropath32;
  const wchar_t* ropath64;
  const wchar_t* ropatha64;
};

// The case's name in the test's name, not the bytes of its pointers.
void PrintTo(const PlatformCase& c, std::ostream* out) { *out << platform::to_utf8(c.architecture); }

class PlatformSymbols : public testing::fresh_windows_test, public ::testing::WithParamInterface<PlatformCase> {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.architecture = GetParam().architecture;
    p.process_architecture = GetParam().architecture;
    return p;
  }
};

TEST_P(PlatformSymbols, TheNativePlatformUsesTheProgramFolderItself) {
  MervikState state;
  state.InitPathSymbols(L"C:\\P", L"", L"");
  EXPECT_EQ(Symbol(state, L"%ROPATH%"), L"C:\\P\\");
  EXPECT_EQ(Symbol(state, L"%ROPATH32%"), GetParam().ropath32);
  EXPECT_EQ(Symbol(state, L"%ROPATH64%"), GetParam().ropath64);
  EXPECT_EQ(Symbol(state, L"%ROPATHA64%"), GetParam().ropatha64);
}

INSTANTIATE_TEST_SUITE_P(Architectures, PlatformSymbols,
                         ::testing::Values(PlatformCase{L"x86", L"C:\\P\\", L"C:\\P\\x64\\", L"C:\\P\\arm64\\"},
                                           PlatformCase{L"x64", L"C:\\P\\x86\\", L"C:\\P\\", L"C:\\P\\arm64\\"},
                                           PlatformCase{L"arm64", L"C:\\P\\x86\\", L"C:\\P\\x64\\", L"C:\\P\\"}));

class RunState : public plx::testing::machine_test {};

TEST_F(RunState, SetupAndConfigurationFoldersFollowTheStartMode) {
  MervikState state;
  EXPECT_EQ(state.GetLanguageId(), 0x0400);
  state.container_folder = L"C:\\box";
  state.InitPathSymbols(L"C:\\Company\\Product\\", L"", L"");
  EXPECT_EQ(Symbol(state, L"%SETUPPATH%"), L"C:\\Company\\Product\\setup\\");
  EXPECT_EQ(Symbol(state, L"%CONFIGINIPATH%"), L"C:\\Company\\Product\\setup\\");
  EXPECT_EQ(Symbol(state, L"%HXBROPATH%"), L"C:\\Company\\HXBrowser\\");
  EXPECT_EQ(Symbol(state, L"%HXBROPATH_NS%"), L"C:\\Company\\HXBrowser");

  state.start_mode = 3;
  state.InitPathSymbols(L"C:\\P", L"C:\\S", L"C:\\B");
  EXPECT_EQ(Symbol(state, L"%SETUPPATH%"), L"C:\\S\\");
  EXPECT_EQ(Symbol(state, L"%CONFIGINIPATH%"), L"C:\\box\\");
  EXPECT_EQ(Symbol(state, L"%HXBROPATH_NS%"), L"C:\\B");
}

TEST_F(RunState, TheDefaultsNameTheCompanysFolders) {
  MervikState state;
  const std::wstring program = Symbol(state, L"%ROPATH%");
  EXPECT_EQ(Symbol(state, L"%SETUPPATH%"), program + L"setup\\");
  EXPECT_NE(Symbol(state, L"%RWCOMPANYPATH%"), L"<none>");
  EXPECT_EQ(Symbol(state, L"%HXBRWPATH%"), Symbol(state, L"%RWCOMPANYPATH%") + L"HXBrowser\\");
  EXPECT_EQ(Symbol(state, L"%HXBRWPATH_NS%"), Symbol(state, L"%RWCOMPANYPATH%") + L"HXBrowser");
  EXPECT_EQ(Symbol(state, L"%RWPATH%").substr(0, ProductDataFolder().size()), ProductDataFolder());
}

TEST_F(RunState, PredicatesOfTheStartModes) {
  const std::vector<int> sfx{2, 3, 8, 9, 10, 11, 14, 15};
  const std::vector<int> silent{3, 9, 11, 15};
  const std::vector<int> no_gui{1, 3, 7, 9, 11, 13, 15};
  const auto in = [](const std::vector<int>& list, int mode) {
    return std::find(list.begin(), list.end(), mode) != list.end();
  };
  MervikState state;
  for (int mode = 0; mode <= 17; ++mode) {
    SCOPED_TRACE(mode);
    state.start_mode = mode;
    EXPECT_EQ(state.IsSfxStart(), in(sfx, mode));
    EXPECT_EQ(state.IsSilentSfxStart(), in(silent, mode));
    EXPECT_EQ(state.HasGui(), !in(no_gui, mode));
  }
}

TEST_F(RunState, ARebootIsNeededByTheFlagsOrAnUnsuppressedTransaction) {
  MervikState state;
  EXPECT_FALSE(state.IsRebootNeeded());
  state.mTransaction.rebootNeeded = true;
  EXPECT_TRUE(state.IsRebootNeeded());
  state.transaction_reboot_dismissed = true;
  EXPECT_FALSE(state.IsRebootNeeded());
  state.mRebootNeeded = true;  // a delayed move of an action
  EXPECT_TRUE(state.IsRebootNeeded());
  MervikState other;
  other.SetRebootNeeded();
  EXPECT_TRUE(other.IsRebootNeeded());
}

// The engine's process is started by a chain of installer stubs (online_peer.cpp): the plan is one
// command line per process, the first started by the test, the last the engine asked about its start mode.
class OnlineInstaller : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("s/stub.exe"), "online_peer");
  }
  DWORD Run(const std::vector<std::wstring>& plan) { return test::RunStubChain(plan); }
};

struct OnlineCase {
  std::vector<std::wstring> plan;  // after the stub's path
  DWORD online;                    // the engine's answer: 1 online
};

// One chain per test: each starts two or three processes, which a loaded machine makes slow.
class OnlineInstallerChain : public OnlineInstaller, public ::testing::WithParamInterface<OnlineCase> {};

TEST_P(OnlineInstallerChain, TheStubsCommandLinesTell) {
  std::vector<std::wstring> plan;
  for (const std::wstring& line : GetParam().plan) plan.push_back(L"C:\\s\\stub.exe " + line);
  SCOPED_TRACE(::testing::PrintToString(plan.back()));
  EXPECT_EQ(Run(plan), GetParam().online);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, OnlineInstallerChain,
    ::testing::Values(OnlineCase{{L"/sfx:lite /level:0", L"/sfx /level:1 /mode:2"}, 1},
                      OnlineCase{{L"/sfx:LITE /level:0", L"/sfx /level:1 /mode:2"}, 0},
                      OnlineCase{{L"/sfx_type:old /level:0", L"/sfx /level:1 /mode:3"}, 1},
                      OnlineCase{{L"/sfx_type:old /level:0", L"/sfx /level:1", L"/sfx /level:2 /mode:2"}, 1},
                      OnlineCase{{L"/sfx_type:old /level:0", L"/sfx:x /level:1", L"/sfx /level:2 /mode:2"}, 0},
                      // not a self-extracting start
                      OnlineCase{{L"/sfx:old /level:0", L"/sfx /level:1 /mode:5"}, 0},
                      OnlineCase{{L"/level:0 /online_installer /mode:14"}, 1}));

TEST_F(OnlineInstaller, TheLiteStartNeedsNoParent) {
  // This process was started from outside the machine: it has no parent information of the machine.
  MervikState state;
  state.start_mode = 10;
  EXPECT_TRUE(state.IsOnlineInstaller());
  state.start_mode = 2;
  EXPECT_FALSE(state.IsOnlineInstaller());
}

class RebootMarker : public plx::testing::machine_test {
 protected:
  static std::wstring HomeMarker() { return plx::mervik::test::HomeRebootMarker(); }
  static bool PendingValue() { return plx::mervik::test::UpdatePendingValueSet(); }
  static void Touch(const std::wstring& path) {
    files::create_directories(path.substr(0, path.rfind(L'\\')));
    test::WriteFileBytes(path, {'x'});
  }
  template <class Store>
  static bool DeletePending(const std::wstring& path) {
    Store store;
    store.reload(true);
    std::vector<std::wstring> targets;
    return store.find(path, true, targets) && targets.size() == 1 && targets[0].empty();
  }
};

TEST_F(RebootMarker, LoadRebootFlagFindsOnlyMarkerFiles) {
  CreateDirectoryW(L"C:\\setup", nullptr);
  files::create_directories(HomeMarker());  // a folder named Reboot.txt
  MervikState state;
  state.LoadRebootFlag(L"C:\\missing");
  state.LoadRebootFlag(nullptr);
  EXPECT_FALSE(state.reboot_needed);
  state.LoadRebootFlag(L"C:\\setup");
  EXPECT_FALSE(state.reboot_needed);
  Touch(L"C:\\setup\\Reboot.txt");
  state.LoadRebootFlag(L"C:\\setup");
  EXPECT_TRUE(state.reboot_needed);
}

TEST_F(RebootMarker, WithoutARebootNothingIsWrittenButAnOldMarkerIsStillScheduled) {
  MervikState state;
  state.SaveState(nullptr);
  EXPECT_FALSE(files::file_exists(HomeMarker()));
  EXPECT_FALSE(PendingValue());
  EXPECT_FALSE(DeletePending<repository::PendingFileRenameOperationsHelper>(HomeMarker()));

  Touch(HomeMarker());
  state.SaveState(nullptr);
  EXPECT_FALSE(PendingValue());
  EXPECT_TRUE(DeletePending<repository::PendingFileRenameOperationsHelper>(HomeMarker()));
}

TEST_F(RebootMarker, ANeededRebootWritesTheMarkerAndTheVolatileValueUntilTheNextBoot) {
  MervikState state;
  state.SetRebootNeeded();
  state.SaveState(nullptr);
  EXPECT_TRUE(files::file_exists(HomeMarker()));
  EXPECT_TRUE(PendingValue());
  EXPECT_TRUE(DeletePending<repository::PendingFileRenameOperationsHelper>(HomeMarker()));
  // A second save finds the delete pending and adds none.
  state.SaveState(nullptr);
  repository::PendingFileRenameOperationsHelper store;
  store.reload(true);
  std::vector<std::wstring> targets;
  EXPECT_TRUE(store.find(HomeMarker(), true, targets));
  EXPECT_EQ(targets.size(), 1u);

  ASSERT_EQ(plx::testing::run_machine_tool("restart"), 0);
  EXPECT_FALSE(files::file_exists(HomeMarker()));
  EXPECT_FALSE(PendingValue());
}

TEST_F(RebootMarker, NoRebootRequiredWritesNeitherMarkerNorValue) {
  MervikState state;
  state.ParseCommandLine(L"setup.exe /no_reboot_required");
  state.SetRebootNeeded();
  state.SaveState(nullptr);
  EXPECT_FALSE(files::file_exists(HomeMarker()));
  EXPECT_FALSE(PendingValue());
}

TEST_F(RebootMarker, AnExistingMarkerIsNotWrittenAgain) {
  Touch(HomeMarker());
  MervikState state;
  state.SetRebootNeeded();
  state.SaveState(nullptr);
  EXPECT_EQ(test::FileBytes(HomeMarker()), std::vector<std::uint8_t>{'x'});
  EXPECT_FALSE(PendingValue());
}

TEST_F(RebootMarker, AnInstalledProductsMarkerLiesInItsFolderAndBothStoresDeleteBoth) {
  CreateDirectoryW(L"C:\\setup", nullptr);
  Touch(HomeMarker());
  MervikState state;
  state.product_installed = true;
  state.SetRebootNeeded();
  state.SaveState(L"C:\\setup");
  EXPECT_TRUE(files::file_exists(L"C:\\setup\\Reboot.txt"));
  EXPECT_TRUE(PendingValue());
  for (const std::wstring& marker : {HomeMarker(), std::wstring(L"C:\\setup\\Reboot.txt")}) {
    SCOPED_TRACE(::testing::PrintToString(marker));
    EXPECT_TRUE(DeletePending<repository::PendingFileRenameOperationsHelper>(marker));
    EXPECT_TRUE(DeletePending<repository::RvrtHelper>(marker));
  }
}

TEST_F(RebootMarker, ALumicInstallationAlsoSetsItsVolatileFlag) {
  MervikState state;
  state.lumic_enabled = true;
  state.SetRebootNeeded();
  state.SaveState(nullptr);
  DWORD value = 0;
  DWORD size = sizeof(value);
  // The test module belongs to the main brand.
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Lumic_Volatile\\dorad-av", L"", RRF_RT_REG_DWORD, nullptr,
                         &value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
}

}  // namespace
}  // namespace plx::mervik
