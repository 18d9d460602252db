// The hand-off of a self-extracting installation to the next-generation installer, in-process, with the
// installer served by the strict local update server: the switch values of config.def, the download and
// its signature check, the queued start, and the built-in link.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "engine/process/preparation/prepare_gates.h"
#include "engine/process/tests/prepare_fixture.h"
#include "platform/base/wide.h"
#include "system/shell/launch_queue.h"
#include "tests/support/network_fixture.h"
#include "tools/sign/footer_signer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using namespace testing;
using plx::testing::net::answer;
using plx::testing::net::expectation;

constexpr std::uint32_t kCannotContinue = 0xA003;
const char kOnInstall[] = "SwitchToLumicInstallerOnInstall value exists -> downloading the lumic build from '";

class HandingOffProcess : public PreparingProcess {
 public:
  using MervikProcess::UseLaunchQueue;
  // When set, downloads are recorded and fail, so that links of other hosts are never asked for.
  std::optional<std::vector<std::wstring>> links;

 protected:
  std::wstring DownloadLatestInstaller(const std::wstring& link) override {
    if (!links) return PreparingProcess::DownloadLatestInstaller(link);
    links->push_back(link);
    return {};
  }
};

class LumicHandOff : public plx::testing::network_test {
 protected:
  void SetUp() override {
    network_test::SetUp();
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    UseDetectionSettings();
    ASSERT_TRUE(files::create_directories(L"C:\\Sfx"));
    process_ = std::make_unique<HandingOffProcess>();
    process_->state().InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
    ASSERT_EQ(process_->Init(), 0u);
    process_->UseLaunchQueue(&queue_);
    ASSERT_TRUE(host_.Acquire(machine()));
  }
  void TearDown() override {
    host_.ReleaseAll();
    process_->UseLaunchQueue(nullptr);
    process_->Shutdown();
    process_.reset();
    network_test::TearDown();
  }
  void ConfigDef(const std::string& mervik_section) {
    std::ofstream(machine().host_c("Sfx/config.def"), std::ios::binary) << "[Mervik]\r\n" << mervik_section;
  }
  // The installer served once at "/lumic/inst.exe": a small image signed for `key_set` (-1: unsigned).
  std::string ServeInstaller(int key_set) {
    std::vector<std::uint8_t> bytes(400, 0x4C);
    plx::sign::sign_for_key_set(bytes, key_set);
    expectation e;
    e.path = "/lumic/inst.exe";
    answer a;
    a.body.assign(bytes.begin(), bytes.end());
    server().expect(e, a);
    return server().url("/lumic/inst.exe");
  }
  std::optional<std::uint32_t> Prepare(int start_mode, const std::wstring& options = L"") {
    process_->state().ParseCommandLine(L"mervik.exe /sfxstorage:C:\\Sfx /skip_secure_boot_check " + options);
    process_->state().container_folder = L"C:\\Sfx";
    process_->state().start_mode = start_mode;
    process_->state().operation = 2;
    return process_->PrepareOperation();
  }
  // Every line logged, for the failure messages.
  static std::string Lines() {
    std::string text;
    for (const auto& call : log::testing::calls_snapshot()) text += LineText(call) + "\n";
    return text;
  }
  static bool Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

  HandingOffProcess& process() { return *process_; }
  System::LaunchQueue queue_;
  PreAcquiredHost host_;

 private:
  std::unique_ptr<HandingOffProcess> process_;
};

TEST_F(LumicHandOff, AValidInstallerIsQueuedToWaitWithItsSignatureCheckedAgainAndTheRunEnds) {
  const std::string link = ServeInstaller(0);
  ConfigDef("SwitchToLumicInstallerOnInstall=1\r\nLumicFallbackLink=" + link + "\r\n");
  EXPECT_EQ(Prepare(3), kCannotContinue) << Lines();
  EXPECT_EQ(Logged(kOnInstall + link + "'", log::level::notice), 1u);
  ASSERT_EQ(queue_.entries().size(), 1u);
  const auto& entry = queue_.entries()[0];
  EXPECT_EQ(entry.path, L"C:\\Sfx\\inst.exe");
  EXPECT_TRUE(entry.wait);
  EXPECT_EQ(entry.mode, System::LaunchMode::Plain);
  EXPECT_EQ(entry.signature_kinds, std::optional<std::uint32_t>(7));
  EXPECT_TRUE(Exists(L"C:\\Sfx\\inst.exe"));
  // The test program has no parent on the machine: the installer starts without options.
  EXPECT_EQ(entry.arguments, L"");
  EXPECT_EQ(Logged("Starting Lumic installer 'C:\\Sfx\\inst.exe' with options ''", log::level::notice), 1u);
}

TEST_F(LumicHandOff, AnInstallerThatFailsTheCheckOrTheDownloadIsDeletedAndTheRunGoesOn) {
  struct Row {
    const char* name;
    int key_set;  // -1 unsigned, -2 not found on the server, -3 no file can be created
    std::string line;
  };
  const Row rows[] = {
      {"unsigned", -1, "Installer 'C:\\Sfx\\inst.exe' has invalid lumic DSA!"},
      {"signed for a set outside 0 to 2", 4, "Installer 'C:\\Sfx\\inst.exe' has invalid lumic DSA!"},
      {"not on the server", -2, ""},
      {"a folder in the file's place", -3, "Unable to create file 'C:\\Sfx\\inst.exe', code "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log::testing::calls().clear();
    std::string link;
    if (row.key_set == -3) {
      ASSERT_TRUE(files::create_directories(L"C:\\Sfx\\inst.exe"));
      link = server().url("/lumic/inst.exe");  // never asked for
    } else if (row.key_set == -2) {
      expectation e;
      e.path = "/lumic/inst.exe";
      answer a;
      a.status = 404;
      server().expect(e, a);
      link = server().url("/lumic/inst.exe");
    } else {
      link = ServeInstaller(row.key_set);
    }
    ConfigDef("SwitchToLumicInstallerOnInstall=1\r\nLumicFallbackLink=" + link + "\r\n");
    EXPECT_EQ(Prepare(3), std::nullopt);
    if (process().gui()) GuiWizard::Release();
    const std::string line = !row.line.empty() ? row.line
                                               : "Setup was unable to download the latest AV installer '" + link +
                                                     "'. Please try it again later (code 4316, status 404)";
    if (row.key_set == -3) {
      EXPECT_NE(Lines().find(line), std::string::npos) << Lines();
      ASSERT_TRUE(RemoveDirectoryW(L"C:\\Sfx\\inst.exe"));
    } else {
      EXPECT_EQ(Logged(line, log::level::error), 1u) << Lines();
      EXPECT_FALSE(Exists(L"C:\\Sfx\\inst.exe"));
    }
    EXPECT_TRUE(queue_.entries().empty());
  }
}

TEST_F(LumicHandOff, TheSwitchFollowsConfigDefAndTheLumicFlag) {
  struct Row {
    const char* name;
    std::string config;
    bool lumic;
    const char* notice;  // null: no download
  };
  const Row rows[] = {
      {"no value", "", false, nullptr},
      {"on install 0", "SwitchToLumicInstallerOnInstall=0\r\n", false, nullptr},
      {"on install 2", "SwitchToLumicInstallerOnInstall=2\r\n", false, kOnInstall},
      {"switch without the Lumic flag", "SwitchToLumicInstaller=1\r\n", false, nullptr},
      {"switch with the Lumic flag", "SwitchToLumicInstaller=1\r\n", true,
       "Lumic AV is installed and SwitchToLumicInstaller value exists -> downloading the lumic build from '"},
      {"switch 0 falls back to on install", "SwitchToLumicInstaller=0\r\nSwitchToLumicInstallerOnInstall=1\r\n",
       true, kOnInstall},
  };
  process().links.emplace();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log::testing::calls().clear();
    process().links->clear();
    ConfigDef(row.config + "LumicFallbackLink=http://127.0.0.1:9/inst.exe\r\n");
    process().state().lumic_enabled = row.lumic;
    // With the Lumic flag the refusal that follows a failed hand-off is silenced.
    Prepare(3, row.lumic ? L"/ignore_lumic" : L"");
    if (process().gui()) GuiWizard::Release();
    EXPECT_EQ(process().links->size(), row.notice ? 1u : 0u);
    if (row.notice) {
      EXPECT_EQ(Logged(std::string(row.notice) + "http://127.0.0.1:9/inst.exe'", log::level::notice), 1u);
    }
  }
  // Only the installing start modes hand off.
  process().links->clear();
  ConfigDef("SwitchToLumicInstallerOnInstall=1\r\n");
  Prepare(11);
  EXPECT_TRUE(process().links->empty());
}

TEST_F(LumicHandOff, AnEmptyLinkIsTheBuiltInOneOfTheChannelsFolderPart) {
  process().links.emplace();
  process().local_storage()->update_channel = L"ixus9x";
  ConfigDef("SwitchToLumicInstallerOnInstall=1\r\nLumicFallbackLink=\r\n");
  process().state().edition = 1;
  EXPECT_EQ(Prepare(3), std::nullopt);
  ASSERT_EQ(process().links->size(), 1u);
  EXPECT_EQ(process().links->at(0), BuiltInLumicLink(1, L"ixus9x"));
  EXPECT_NE(process().links->at(0).find(L"/release/"), std::wstring::npos);
}

TEST(BuiltInLumicLink, TheFolderPartFollowsTheChannelAndTheEditionPicksTheInstallerOrThePage) {
  struct Row {
    std::int32_t edition;
    const wchar_t* channel;
    const wchar_t* folder;  // null: the page of installation files
  };
  const Row rows[] = {{1, L"ixbs", L"/release/"},   {12, L"xal", L"/release/"},  {19, L"ixus9x", L"/release/"},
                      {21, L"beta9x", L"/beta/"},   {22, L"", L"/beta/"},        {15, L"ixbs-beta", L"/beta/"},
                      {16, L"ixbs", L"/release/"},  {2, L"ixbs", nullptr},       {17, L"ixbs", nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.edition);
    const std::wstring link = BuiltInLumicLink(row.edition, row.channel);
    if (row.folder) {
      EXPECT_NE(link.find(row.folder), std::wstring::npos) << platform::to_utf8(link);
      EXPECT_EQ(link.substr(link.size() - 4), L".exe");
    } else {
      EXPECT_EQ(link.find(L".exe"), std::wstring::npos) << platform::to_utf8(link);
    }
  }
  // Each edition with an online installer has its own file, and the two brands their own folders.
  EXPECT_NE(BuiltInLumicLink(1, L"ixbs"), BuiltInLumicLink(12, L"ixbs"));
  EXPECT_NE(BuiltInLumicLink(1, L"ixbs").substr(0, 20), BuiltInLumicLink(15, L"ixbs").substr(0, 20));
  EXPECT_NE(BuiltInLumicLink(2, L""), BuiltInLumicLink(17, L""));
}

}  // namespace
}  // namespace plx::mervik
