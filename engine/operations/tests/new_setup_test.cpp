#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/operations/tests/new_setup_files.h"
#include "engine/operations/tests/operations_fixture.h"
#include "engine/state/actions/actions_factory_ex.h"
#include "platform/base/wide.h"
#include "script/actions/extract_actions.h"

namespace plx::mervik::testing {
namespace {

constexpr int kX86 = kPlatformX86, kX64 = kPlatformX64, kArm = kPlatformArm, kArm64 = kPlatformArm64;
const std::vector<std::wstring>& kFiles = NewSetupFiles();

// The engine's factory without the kind `refused`.
class RefusingFactory : public ActionsFactoryEx {
 public:
  explicit RefusingFactory(const wchar_t* refused) { Unregister(refused); }
};

struct Listed {
  std::uint32_t order;
  std::wstring name, group, source, destination;
};

std::vector<Listed> List(const ActionCollection& actions) {
  std::vector<Listed> listed;
  for (const auto& [order, action] : actions) {
    Listed entry{order, action->GetName(), L"", L"", L""};
    if (const auto* extract = dynamic_cast<const repository::ActionExtractFile*>(action.get())) {
      entry.group = extract->mGroupName;
      entry.source = extract->mSource;
      entry.destination = extract->mDestination;
    }
    listed.push_back(entry);
  }
  return listed;
}

class NewSetup : public OperationsTest {
 protected:
  void LoadSetup(std::uint32_t installed, std::uint32_t latest, int source) {
    PartInfo* setup = process().pkg_engine()->FindOrCreatePart(L"setup");
    setup->installed.version = installed;
    setup->latest.version = latest;
    process().pkg_engine()->source = source;
  }
};

TEST_F(NewSetup, EachPlatformGetsItsSevenFilesThenTheCommit) {
  const struct {
    const char* name;
    int platform;
    std::vector<std::wstring> codes;
  } cases[] = {
      {"x86", kX86, NewSetupCodes(kX86)},
      {"x64", kX64, NewSetupCodes(kX64)},
      {"arm64", kArm64, NewSetupCodes(kArm64)},
      {"arm (no new-setup files)", kArm, {}},
  };
  LoadSetup(0x13000100, 0x14020305, PkgEngine::ModeLatest);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state().native_platform = c.platform;
    ActionCollection install;
    ASSERT_TRUE(process().RunNewSetup(install));
    const std::vector<Listed> listed = List(install);
    ASSERT_EQ(listed.size(), c.codes.size() + 1);
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(listed[i].order, 1000u);
      EXPECT_EQ(listed[i].name, L"extract-file");
      EXPECT_EQ(listed[i].group, c.codes[i]);
      // The name the package and the group list; the folder of this setup version.
      EXPECT_EQ(listed[i].source, L"%SETUPPATH%\\New_%VER_SETUP_HEX%\\" + kFiles[i]);
      EXPECT_EQ(listed[i].destination, L"%SETUPPATH%\\New_14020305\\" + kFiles[i]);
    }
    EXPECT_EQ(listed.back().order, 2000u);
    EXPECT_EQ(listed.back().name, L"commit-extracted-files");
    // The engine's own kinds, which reach the process when they run.
    EXPECT_NE(dynamic_cast<ActionsFactoryEx::ActionCommitEx*>(install.rbegin()->second.get()), nullptr);
    if (!c.codes.empty()) {
      EXPECT_NE(dynamic_cast<ActionsFactoryEx::ActionExtractFileEx*>(install.begin()->second.get()), nullptr);
    }
  }
}

TEST_F(NewSetup, TheFolderNamesTheVersionOfThePartSource) {
  const struct {
    const char* name;
    bool loaded;
    int source;
    const wchar_t* hex;
  } cases[] = {
      {"latest", true, PkgEngine::ModeLatest, L"14020305"},
      {"installed", true, PkgEngine::ModeInstalled, L"0013a2b3"},
      {"no setup part", false, PkgEngine::ModeLatest, L"cccccccc"},
  };
  state().native_platform = kX64;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    process().pkg_engine()->parts.erase(L"setup");
    if (c.loaded) LoadSetup(0x0013A2B3, 0x14020305, c.source);
    process().pkg_engine()->source = c.source;
    ActionCollection install;
    ASSERT_TRUE(process().RunNewSetup(install));
    const std::wstring folder = std::wstring(kSetup) + L"\\New_" + c.hex;
    EXPECT_EQ(state().mSymbols.ExpandPath(List(install).front().source), folder + L"\\mervik.exe");
    // Where the file goes even after the installed versions' symbols are defined again.
    process().ExpandSymbols({L"setup"});
    EXPECT_EQ(state().mSymbols.ExpandPath(List(install).front().destination), folder + L"\\mervik.exe");
    EXPECT_EQ(process().progress_text(2), L"New_" + std::wstring(c.hex));
  }
}

TEST_F(NewSetup, WithoutAPackageEngineTheVersionIsUnknown) {
  // A process before its services: no package engine.
  MervikProcess bare;
  bare.state().InitPathSymbols(kProgram, kSetup, L"");
  bare.state().native_platform = kX64;
  ActionCollection install;
  ASSERT_TRUE(bare.RunNewSetup(install));
  EXPECT_EQ(bare.state().mSymbols.ExpandPath(L"%VER_SETUP_HEX%"), L"cccccccc");
  EXPECT_EQ(install.size(), 8u);
}

TEST_F(NewSetup, TheActionsJoinTheListByOrderAndASecondCallAddsThemAgain) {
  state().native_platform = kX64;
  LoadSetup(0x13000100, 0x14020305, PkgEngine::ModeLatest);
  ActionCollection install;
  const auto early = state().mActionsFactory->Create(L"create-directory");
  const auto equal = state().mActionsFactory->Create(L"create-directory");
  const auto late = state().mActionsFactory->Create(L"create-directory");
  repository::Generic(*early).mOrder = 10;
  repository::Generic(*equal).mOrder = 1000;
  repository::Generic(*late).mOrder = 3000;
  for (const auto& action : {early, equal, late}) AddAction(install, action);

  ASSERT_TRUE(process().RunNewSetup(install));
  ASSERT_TRUE(process().RunNewSetup(install));
  const std::vector<Listed> listed = List(install);
  ASSERT_EQ(listed.size(), 3u + 16u);
  std::vector<std::shared_ptr<repository::IAction>> in_order;
  for (const auto& [order, action] : install) in_order.push_back(action);
  EXPECT_EQ(in_order[0], early);
  EXPECT_EQ(in_order[1], equal) << "an extraction goes after the actions of its order already listed";
  EXPECT_EQ(listed[2].group, L"dolbrack_x64_qis");
  EXPECT_EQ(listed[9].group, L"dolbrack_x64_qis") << "the second call's rows follow the first's";
  EXPECT_EQ(listed[15].group, L"haltrun_x64_qis");
  EXPECT_EQ(listed[16].name, L"commit-extracted-files");
  EXPECT_EQ(listed[17].name, L"commit-extracted-files");
  EXPECT_EQ(in_order[18], late);
}

TEST_F(NewSetup, AFactoryThatCannotMakeAnActionAddsNone) {
  state().native_platform = kX64;
  LoadSetup(0x13000100, 0x14020305, PkgEngine::ModeLatest);
  for (const wchar_t* refused : {L"extract-file", L"commit-extracted-files"}) {
    SCOPED_TRACE(platform::to_utf8(refused));
    state().mActionsFactory = std::make_shared<RefusingFactory>(refused);
    ActionCollection install;
    const auto kept = state().mActionsFactory->Create(L"create-directory");
    AddAction(install, kept);
    EXPECT_FALSE(process().RunNewSetup(install));
    ASSERT_EQ(install.size(), 1u);
    EXPECT_EQ(install.begin()->second, kept);
  }
  state().mActionsFactory.reset();
  ActionCollection install;
  EXPECT_FALSE(process().RunNewSetup(install)) << "a state without a factory";
  EXPECT_TRUE(install.empty());
}

}  // namespace
}  // namespace plx::mervik::testing
