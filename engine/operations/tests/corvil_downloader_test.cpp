// The remote-configuration downloader against the fake sync module: where the sync URL comes from, what the
// store loads, the moves of Apply (at once and at the next boot), the clean-up and the service-data thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/directories/directories.h"
#include "engine/operations/tests/corvil_fixture.h"
#include "engine/process/dispatch/corvil_downloader.h"
#include "engine/process/tests/logged_lines.h"
#include "framework/settings/src/property/settings.h"
#include "net/http/proxy/proxy_settings.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "services/connector/dorad_connector.h"
#include "tests/support/peers/product_service_machine.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::CorvilTest;
using testing::kSetup;
using testing::Put;
using testing::PutServers;
using testing::Text;

const std::wstring kDef = std::wstring(kSetup) + L"\\config.def";
const std::wstring kIni = std::wstring(kSetup) + L"\\config.ini";
const std::string kFetchedDef = "[Mervik]\r\nZ4BlockingStats=9\r\n";
const std::string kFetchedIni = "[Corvil]\r\nABTests=fetched\r\n";

class Downloader : public CorvilTest<> {
 protected:
  void SetUp() override {
    CorvilTest::SetUp();
    Put(kDef, "[Mervik]\r\nZ4BlockingStats=7\r\n");
    Put(kIni, "[Corvil]\r\nABTests=old\r\n");
    PutServers(kSetup, "CorvilUrl=https://cfg.dorad.test/sync\n");
    sync_->fetched_definitions = kFetchedDef;
    sync_->fetched_local = kFetchedIni;
  }
  std::shared_ptr<CorvilDownloader> Make() { return CorvilDownloader::Create(state(), &store_, &proxy_); }

  http::ProxySettings proxy_;
};

TEST_F(Downloader, AMissingNoneOrUnverifiedUrlMeansNoSync) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"none", [] { PutServers(kSetup, "CorvilUrl=none\n"); }},
      {"empty", [] { PutServers(kSetup, "CorvilUrl=\n"); }},
      {"no key", [] { PutServers(kSetup, "count=0\n"); }},
      {"no servers.def", [] { files::delete_file(std::wstring(kSetup) + L"\\servers.def", 1); }},
      {"unsigned", [] { Put(std::wstring(kSetup) + L"\\servers.def", "[servers]\r\nCorvilUrl=https://evil.test/\r\n"); }},
  };
  for (const auto& [name, prepare] : cases) {
    SCOPED_TRACE(name);
    prepare();
    store_ = LocalStorage();
    sync_->inits = 0;
    EXPECT_FALSE(Make()->Download(false));
    EXPECT_EQ(sync_->inits, 0);
    EXPECT_EQ(store_.z4_blocking_stats, 7) << "the options come from the folder's config.def";
  }
}

TEST_F(Downloader, ASyncAsksTheModuleForTheSignedUrlIntoAFreshTemporaryFile) {
  const auto downloader = Make();
  EXPECT_TRUE(std::regex_match(platform::to_utf8(downloader->temporary_file()),
                               std::regex(R"(C:\\P\\setup\\plx[0-9a-f]{16}\.tmp)")));
  EXPECT_EQ(downloader->local_temporary_file(),
            downloader->temporary_file().substr(0, downloader->temporary_file().size() - 4) + L".ini");
  EXPECT_FALSE(files::file_exists(downloader->temporary_file())) << "the name is not taken by an empty file";

  ASSERT_TRUE(downloader->Download(false));
  EXPECT_EQ(sync_->url, L"https://cfg.dorad.test/sync");
  EXPECT_EQ(sync_->output, downloader->temporary_file());
  EXPECT_EQ(sync_->proxy, &proxy_);
  EXPECT_EQ(sync_->context, downloader.get());
  EXPECT_TRUE(sync_->forced);
  EXPECT_NE(sync_->parameters_callback, nullptr);
  EXPECT_EQ(sync_->callback_result, 0u);
}

TEST_F(Downloader, TheOptionsComeFromTheFetchedFileElseFromTheFolder) {
  struct Case {
    bool succeed;
    bool fetched;
    bool result;
    int options;
  };
  for (const Case c : {Case{true, true, true, 9}, Case{true, false, true, 7}, Case{false, false, false, 7}}) {
    SCOPED_TRACE(std::to_string(c.succeed) + std::to_string(c.fetched));
    store_ = LocalStorage();
    sync_->succeed = c.succeed;
    sync_->fetched_definitions = c.fetched ? std::optional<std::string>(kFetchedDef) : std::nullopt;
    const auto downloader = Make();
    EXPECT_EQ(downloader->Download(false), c.result);
    EXPECT_EQ(store_.z4_blocking_stats, c.options);
    for (const wchar_t* suffix : {L".gp", L".ep", L".cp", L".resp"}) {
      EXPECT_FALSE(files::file_exists(downloader->temporary_file() + suffix)) << platform::to_utf8(suffix);
    }
  }
}

TEST_F(Downloader, ApplyReplacesBothFilesAtOnce) {
  auto downloader = Make();
  ASSERT_TRUE(downloader->Download(false));
  downloader->Apply();
  EXPECT_EQ(Text(kDef), kFetchedDef);
  EXPECT_EQ(Text(kIni), kFetchedIni);
  EXPECT_FALSE(files::file_exists(downloader->temporary_file()));
  EXPECT_FALSE(files::file_exists(downloader->local_temporary_file()));
}

TEST_F(Downloader, ApplyAfterTheActionsAskedForARestartMovesAtTheNextBoot) {
  state().mRebootNeeded = true;
  auto downloader = Make();
  ASSERT_TRUE(downloader->Download(false));
  const std::wstring fetched = downloader->temporary_file();
  const std::wstring local = downloader->local_temporary_file();
  downloader->Apply();
  downloader.reset();
  EXPECT_EQ(Text(kIni), "[Corvil]\r\nABTests=old\r\n");
  EXPECT_TRUE(files::file_exists(fetched)) << "kept for the boot-time move";
  EXPECT_TRUE(files::file_exists(local));

  std::string output;
  ASSERT_EQ(plx::testing::run_machine_tool("restart", &output), 0) << output;
  EXPECT_EQ(Text(kDef), kFetchedDef);
  EXPECT_EQ(Text(kIni), kFetchedIni);
  EXPECT_FALSE(files::file_exists(fetched));
}

TEST_F(Downloader, ADownloaderDroppedWithoutApplyDeletesItsTemporaryFiles) {
  auto downloader = Make();
  ASSERT_TRUE(downloader->Download(false));
  const std::wstring fetched = downloader->temporary_file();
  const std::wstring local = downloader->local_temporary_file();
  ASSERT_TRUE(files::file_exists(fetched) && files::file_exists(local));
  downloader.reset();
  EXPECT_FALSE(files::file_exists(fetched));
  EXPECT_FALSE(files::file_exists(local));
  EXPECT_EQ(Text(kDef), "[Mervik]\r\nZ4BlockingStats=7\r\n");
}

// The sync module's syncer reads its host again from the settings' servers store: during the refresh that is
// the servers.def the downloader read, in every start mode, the self-extracting ones (whose program folder may
// not exist yet) among them; afterwards the store is the settings' own again.
TEST_F(Downloader, TheSyncerReadsItsHostFromTheDownloadersServersFileInEveryStartMode) {
  const auto read_host = [] {
    std::wstring host;
    settings::AcquireSettingsModule()->GetPropertyOrDefaultString(L"pxdef://servers/servers/CorvilUrl", &host);
    return host;
  };
  const std::wstring outside = read_host();
  std::wstring during;
  sync_->during_update = [&] { during = read_host(); };
  files::create_directories(L"C:\\Sfx");
  PutServers(L"C:\\Sfx", "CorvilUrl=sfx.dorad.test\n");
  PutServers(kSetup, "CorvilUrl=setup.dorad.test\n");
  for (const int mode : {1, 2, 3, 4, 8, 9, 10, 11, 14, 15, 16}) {
    SCOPED_TRACE("start mode " + std::to_string(mode));
    state().start_mode = mode;
    state().container_folder = L"C:\\Sfx";
    during.clear();
    ASSERT_TRUE(Make()->Download(false));
    EXPECT_EQ(during, state().IsSfxStart() ? L"sfx.dorad.test" : L"setup.dorad.test");
    EXPECT_EQ(sync_->url, during) << "the downloader and the syncer name one file";
    EXPECT_EQ(read_host(), outside) << "the settings' own store is back";
  }
}

TEST_F(Downloader, TheConfigurationNameComesFromTheModuleWithoutASync) {
  sync_->config_name = L"edition-12";
  std::wstring out = L"stale";
  EXPECT_EQ(Make()->GetConfigName(out), L"edition-12");
  EXPECT_EQ(out, L"edition-12");
  EXPECT_EQ(sync_->url, L"https://cfg.dorad.test/sync");
  EXPECT_EQ(sync_->updates, 0);
}

// The product's service stand-in and its client library in the program folder C:\P: the URL parameters
// come from the service's script, and the library's plan may leave their entry point out.
class ServiceData : public CorvilTest<plx::testing::scaled_machine_test> {
 protected:
  void SetUp() override {
    CorvilTest::SetUp();
    PutServers(kSetup, "CorvilUrl=https://cfg.dorad.test/sync\n");
    service_.emplace();
    service_->install(branding::GetThisLegacyVavovoravName());
  }
  void TearDown() override {
    service_.reset();
    CorvilTest::TearDown();
  }
  // The service (re)started with `script`; the client library installed unless `connects` is false.
  void Serve(const std::string& script, const std::string& plan, bool connects = true) {
    service_->stop();
    service_->script(script);
    service_->plan(plan);
    if (connects) {
      service_->install_libraries("P");
    } else {
      std::filesystem::remove(machine().host_c("P/PxsmRpch.dll"));
    }
    service_->start();
  }
  static std::size_t Logged(const std::string& text) { return testing::Logged(text); }

  std::optional<plx::testing::product_service> service_;
};

TEST_F(ServiceData, TheServiceAnswerIsTheCallbacksResult) {
  struct Case {
    const char* name;
    bool connector;
    const char* script;
    const char* plan;
    std::uint32_t result;
    std::string text;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"no connection", false, "", "", 0x7FFF0011, "", nullptr},
      {"no data entry", true, "", "without PxsmRpcPpProviderGetUrlParams\n", 1, "",
       "CorvilDownloader::IpmThread call has failed with code 1"},
      {"answer", true, "urlparams D\xC3\xA4ta \xF0\x9F\x98\x80\n", "", 0, "D\xC3\xA4ta \xF0\x9F\x98\x80",
       "CorvilDownloader::IpmThread call was successfull (D\xC3\xA4ta \xF0\x9F\x98\x80)"},
      {"service error", true, "answer PxsmRpcPpProviderGetUrlParams 5\nurlparams x\n", "", 5, "",
       "CorvilDownloader::IpmThread call has failed with code 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(c.script, c.plan, c.connector);
    log::testing::calls().clear();
    const auto downloader = CorvilDownloader::Create(state(), &store_, nullptr);
    sync_->service_text = "stale";
    downloader->Download(true);
    EXPECT_NE(sync_->service_callback, nullptr);
    EXPECT_EQ(sync_->callback_result, c.result);
    if (c.connector) {
      EXPECT_EQ(sync_->service_text, c.text);
    }
    EXPECT_EQ(downloader->service_text(), c.text);
    if (c.line) {
      EXPECT_EQ(Logged(c.line), 1u);
    }
    EXPECT_FALSE(services::DoradConnector::Release()) << "every reference was given back";
  }
}

TEST_F(ServiceData, AServiceThatNeverAnswersIsGivenUpAndItsLateAnswerTouchesNoDownloader) {
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"PlxTestReleaseUrlParams");
  Serve("urlparams late\nhold PxsmRpcPpProviderGetUrlParams PlxTestReleaseUrlParams\n", "");
  auto downloader = CorvilDownloader::Create(state(), &store_, nullptr);
  const ULONGLONG start = GetTickCount64();
  downloader->Download(true);
  EXPECT_GE(GetTickCount64() - start, 30000u) << "machine milliseconds";
  EXPECT_EQ(sync_->callback_result, 735u);
  EXPECT_EQ(downloader->service_text(), "");
  EXPECT_EQ(sync_->service_text, "");
  EXPECT_TRUE(GetModuleHandleW(L"C:\\P\\PxsmRpch.dll")) << "the given-up call still runs in the client library";

  // The downloader goes first; the thread answers afterwards, into what it owns (ASan reports a write to
  // the freed downloader), and its reference takes the client library with it.
  downloader.reset();
  SetEvent(release);
  while (GetModuleHandleW(L"C:\\P\\PxsmRpch.dll")) Sleep(10);
  EXPECT_EQ(Logged("CorvilDownloader::IpmThread call was successfull (late)"), 1u);
  EXPECT_EQ(service_->lines("library").back(), "PxsmRpcDestroyBinding\t0\t0\t0\t");
  CloseHandle(release);
}

}  // namespace
}  // namespace plx::mervik
