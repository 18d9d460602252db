#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "engine/operations/tests/product_run_fixture.h"
#include "engine/process/dispatch/corvil_downloader.h"
#include "engine/process/settings/local_storage_operations.h"
#include "engine/process/settings/setting_reads.h"
#include "framework/exceptions/exceptions.h"
#include "offers/local_storage.h"
#include "platform/registry/registry.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::kProgramFolder;

constexpr const wchar_t* kSelfDefense = L"pxcfg://settings/SelfDefense/SelfDefense";

class CountingDownloader : public CorvilDownloader {
 public:
  CountingDownloader(MervikState& state, int& applied) : CorvilDownloader(state, nullptr, nullptr), applied_(applied) {}
  void Apply() override { ++applied_; }

 private:
  int& applied_;
};

// A store of pending operations that can never be written.
class BrokenStore : public repository::IFileHelper {
 public:
  const wchar_t* name() override { return L"broken"; }
  void reload(bool) override {}
  bool find(const std::wstring&, bool, std::vector<std::wstring>&) override { return false; }
  void add(const std::wstring&, const std::wstring&) override {}
  void remove(const std::wstring&, const std::wstring&) override {}
  void push() override { throw exceptions::error(ERROR_WRITE_PROTECT, "store cannot be written"); }
};

class CommitFiles : public testing::OperationsRun<> {
 protected:
  void SetUp() override {
    OperationsRun::SetUp();
    files::create_directories(std::wstring(kProgramFolder) + L"\\setup");
    // The data folder is where it belongs: a program update has nothing to move.
    process().local_storage()->data_folder = detail::StandardDataFolder();
  }
  std::int32_t Commit(const std::set<std::wstring>& parts = {L"program"}) { return process().AcsCommitFiles(parts); }
  static std::wstring Setting(const wchar_t* path) { return ReadStringSetting(path).value_or(L"<none>"); }
  // A file staged to replace `path` (created with `old` first).
  void StageReplacement(const std::wstring& path, const std::string& old, const std::string& fresh) {
    files::set_file_content(path, old.data(), old.size(), files::content_create_always);
    files::set_file_content(path + L".new", fresh.data(), fresh.size(), files::content_create_always);
    state().mTransaction.AddFile(path + L".new", path, repository::Automatic, log::level::debug, true);
  }
};

TEST_F(CommitFiles, VolatileProductKeysGoInBothViewsBeforeTheCommit) {
  const std::wstring key = ProductRegistrySubkey();
  for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), view, 0);
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS | view,
                              nullptr, &created, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(created);
  }
  const std::wstring file = std::wstring(kProgramFolder) + L"\\readme.txt";
  StageReplacement(file, "old", "new");
  EXPECT_EQ(Commit({L"vps"}), 0);
  EXPECT_EQ(files::get_file_content(file), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(Logged(platform::to_utf8(L"AcsCommitFiles: Some part of the key '" + key +
                                     L"' was volatile, that keys/subkeys were deleted!"),
                   log::level::warning),
            2u);
  for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &opened), ERROR_FILE_NOT_FOUND);
  }
}

TEST_F(CommitFiles, AFailedCommitAnswersItsCodeAndSkipsTheFollowUps) {
  std::vector<std::shared_ptr<repository::IFileHelper>> stores{std::make_shared<BrokenStore>()};
  state().mTransaction = repository::FileTransaction(stores);
  int applied = 0;
  process().SetCorvilDownloader(std::make_shared<CountingDownloader>(process().state(), applied));
  state().operation = 2;
  ini().real_edition = 12;
  StageReplacement(std::wstring(kProgramFolder) + L"\\readme.txt", "old", "new");
  EXPECT_EQ(Commit(), ERROR_WRITE_PROTECT);
  EXPECT_EQ(Logged("AcsCommitFiles: commit has failed with code 19, update should be cancelled!"), 1u);
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(ini().edition, -1);
  EXPECT_FALSE(ini().session_id.has_value());
}

TEST_F(CommitFiles, AnInstallOfTheProgramRecordsSessionEditionPropertiesAndProxy) {
  state().operation = 2;
  state().managed = true;
  ini().real_edition = 12;
  state().custom_settings.properties = {{L"pxcfg://settings/Common/Motto", L"calm"}, {kSelfDefense, L"0"}};
  int applied = 0;
  process().SetCorvilDownloader(std::make_shared<CountingDownloader>(process().state(), applied));
  ASSERT_EQ(Commit(), 0);
  DWORD session = 0;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
  EXPECT_EQ(ini().session_id, static_cast<std::int32_t>(session));
  EXPECT_EQ(ini().edition, 12);
  EXPECT_EQ(Setting(L"pxcfg://settings/Common/Motto"), L"calm");
  EXPECT_EQ(Setting(kSelfDefense), L"0") << "a clean machine takes it";
  EXPECT_EQ(ReadInt32Setting(L"pxcfg://settings/Common/BusinessManaged"), 1);
  EXPECT_TRUE(files::file_exists(std::wstring(kProgramFolder) + L"\\setup\\Proxy.ini"));
  EXPECT_TRUE(files::file_exists(testing::kSetupIni)) << "the product state is saved";
  EXPECT_NE(Setting(L"pxcfg://settings/Common/InstallTree"), L"<none>");
  EXPECT_EQ(applied, 1);
  ASSERT_EQ(Commit(), 0);
  EXPECT_EQ(applied, 1) << "released after its files moved";

  // Over an installed product the custom installation cannot switch the self-protection.
  state().product_installed = true;
  state().custom_settings.properties = {{kSelfDefense, L"1"}};
  ASSERT_EQ(Commit(), 0);
  EXPECT_EQ(Setting(kSelfDefense), L"0");
  EXPECT_EQ(Logged(platform::to_utf8(L"AcsCommitFiles: Setting property '" + std::wstring(kSelfDefense) +
                                     L"' is forbidden for security reason!")),
            1u);
}

TEST_F(CommitFiles, OtherOperationsAndPartsLeaveSessionAndEditionAlone) {
  const struct {
    const char* name;
    int operation;
    std::set<std::wstring> parts;
    int installed_before, installed_after;
  } cases[] = {
      {"definitions update of the program", 7, {L"program"}, 3, 3},
      {"an unset edition is always taken", 7, {L"program"}, -1, 12},
      {"change without the program", 3, {L"vps"}, 3, 3},
      {"change of the program", 3, {L"program"}, 3, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state().operation = c.operation;
    ini().real_edition = 12;
    ini().edition = c.installed_before;
    ini().session_id.reset();
    ASSERT_EQ(Commit(c.parts), 0);
    EXPECT_EQ(ini().edition, c.installed_after);
    EXPECT_FALSE(ini().session_id.has_value());
  }
}

TEST_F(CommitFiles, AProgramUpdateFromAnOldBuildAddsTheSandboxNotificationFlagOnce) {
  state().operation = 10;
  PartInfo& part = *process().pkg_engine()->FindOrCreatePart(L"program");
  part.loaded_installed_version = 0x15040000;
  part.installed.version = 0x15050000;
  const std::wstring config = state().mSymbols.ExpandPath(L"%RWPATH%\\zud_lconfig.xml");
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    std::string flags;
    std::string expected;
  } cases[] = {
      {"extended", "fA | fB", "fA | fB | fShowNotifications"},
      {"already there", "fShowNotifications | fA", "fShowNotifications | fA"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = bom + "<?xml version=\"1.0\"?>\n<ZudConfig><Kernel><KS flags=\"" + c.flags +
                             "\" other=\"1\"/></Kernel></ZudConfig>\n";
    files::set_file_content(config, text.data(), text.size(), files::content_create_always);
    for (int run = 0; run < 2; ++run) ASSERT_EQ(Commit(), 0);
    const std::vector<std::uint8_t> written = files::get_file_content(config);
    const std::string result(written.begin(), written.end());
    EXPECT_TRUE(result.starts_with(bom)) << result;
    EXPECT_NE(result.find("flags=\"" + c.expected + "\""), std::string::npos) << result;
    EXPECT_NE(result.find("other=\"1\""), std::string::npos) << result;
    EXPECT_FALSE(files::file_exists(config + L".tmp"));
  }
  EXPECT_EQ(Logged(platform::to_utf8(L"fShowNotifications added to '" + config + L"'")), 1u);
}

TEST_F(CommitFiles, TheNewInstallerRecordKeepsWhatIsNotGiven) {
  ini().SetNewInstaller({L"old.exe", L"/old", L"C:\\Old"});
  EXPECT_EQ(process().AcsSetNewInstaller(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ini().NewInstaller(), (NewInstallerInfo{L"old.exe", L"/old", L"C:\\Old"}));
  EXPECT_EQ(process().AcsSetNewInstaller(L"new.exe", nullptr, L"C:\\New"), 0);
  EXPECT_EQ(ini().NewInstaller(), (NewInstallerInfo{L"new.exe", L"/old", L"C:\\New"}));
  EXPECT_EQ(process().AcsInstallProducts(0), 0) << "no setup GUI, no offered products";
}

}  // namespace
}  // namespace plx::mervik
