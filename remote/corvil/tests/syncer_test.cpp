// The syncer and the module against the HTTPS server standing for the service: what an update writes (the
// target, the "Corvil" values, the done callback and event), what a refused or unusable answer leaves alone,
// the switched-off and asynchronous updates, the first wait of the task, and the module's main-syncer rules.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/encoding/base64.h"
#include "base/files/operations/file_content.h"
#include "base/log/empty_logger.h"
#include "base/log/tests/recording_logger.h"
#include "base/root/root_init.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/holders/data.h"
#include "framework/settings/src/property/settings.h"
#include "framework/strings/conversions.h"
#include "settings/store_paths/store_paths.h"
#include "base/files/directories/directories.h"
#include "platform/windows.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"
#include "remote/corvil/scheduling_params.h"
#include "remote/corvil/sync/corvil_sync_module.h"
#include "remote/corvil/sync/corvil_syncer.h"
#include "tests/support/network/corvil_request_body.h"
#include "remote/corvil/sync/service_host.h"
#include "packages/setup_state/tests/state_fixture.h"
#include "routing/client/client.h"
#include "routing/rpc/rpc_module.h"
#include "tests/support/connectivity_peer.h"
#include "settings/product_paths/product_paths.h"
#include "remote/corvil/tests/service_fixture.h"
#include "tools/sign/file_signer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::corvilsync;
namespace tn = plx::testing::net;
namespace rpc = plx::event_routing::rpc;

constexpr wchar_t k_target[] = L"C:\\Setup\\config.def";
constexpr wchar_t k_ini[] = L"C:\\Setup\\config.ini";

using plx::testing::corvil::file_text;
using plx::testing::corvil::logged;
using plx::testing::corvil::post;

void write_text(const std::wstring& path, const std::string& text) {
  plx::files::set_file_content(path, text.data(), text.size(), plx::files::content_create_always);
}

std::string signed_text(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  plx::sign::sign_request request;
  request.kinds = {4};
  plx::sign::sign_bytes(bytes, request);
  return std::string(bytes.begin(), bytes.end());
}

// A 200 answer with the service's headers (TTL 3600, spread 600, version 7).
tn::answer served(const std::string& body);

const tn::header_list k_headers = {{"TTL", "3600"},          {"TTL-Spread", "600"},     {"Config-Id", "cid-9"},
                                   {"Config-Name", "spring"}, {"Config-Version", "7"}, {"AB-Tests", "a,b"}};

tn::answer served(const std::string& body) {
  tn::answer a;
  a.headers = k_headers;
  a.body = body;
  return a;
}

class Syncer : public plx::testing::corvil::service_test {
 protected:
  // Real time: a scaled clock would bring the task's first run (60 s) into the test.
  void SetUp() override {
    service_test::SetUp();
    SetServer("corvil.dorad.test");
    served_ = signed_text("[Settings]\r\nLanguage=7\r\n");
  }
  void TearDown() override {
    syncer_.reset();
    service_test::TearDown();
  }
  // The signed servers.def of the settings' servers store, where the settings module reads it.
  static void SetServer(const std::string& host) {
    const std::wstring path = plx::settings::AcquireSettingsModule()->GetStorePaths().ServersDefPath();
    plx::files::create_directories(path.substr(0, path.find_last_of(L'\\')));
    write_text(path, signed_text("[servers]\r\nCorvilUrl=" + host + "\r\n"));
  }
  static std::int32_t Describe(void* context, com::dorad::ipm::ClientParameters& message) {
    auto* self = static_cast<Syncer*>(context);
    ++self->described_;
    // A run asked to hold says so and waits to be released.
    if (const HANDLE entered = std::exchange(self->entered_, nullptr)) {
      SetEvent(entered);
      WaitForSingleObject(self->release_, INFINITE);
    }
    message.set_product(49);
    return 0;
  }
  static void Done(void* context) { ++static_cast<Syncer*>(context)->done_; }
  CorvilSyncer& MakeSyncer(std::int32_t encoding = 0) {
    syncer_.reset();
    syncer_ = std::make_unique<CorvilSyncer>(true, std::make_shared<NetworkConnectivity>());
    syncer_->Init(L"corvil.dorad.test", k_target, encoding, &Done, &Describe, nullptr, this);
    return *syncer_;
  }

  std::string served_;
  std::unique_ptr<CorvilSyncer> syncer_;
  std::atomic<int> described_{0};
  std::atomic<int> done_{0};
  HANDLE entered_ = nullptr;
  HANDLE release_ = nullptr;
};

TEST_F(Syncer, AnUpdateReplacesTheTargetAndRecordsTheAnswer) {
  write_text(k_ini, "[Other]\r\nKeep=1\r\n");
  service_->expect(post(1), served(served_));
  std::atomic<int> events{0};
  std::wstring version;
  const auto cookie = plx::event_routing::RegisterEventHandler(
      "app.corvil.Update.Done",
      [&](const std::string&, const plx::event_routing::const_data_ptr& data,
          const plx::event_routing::routing_parameters& parameters) {
        std::wstring buffer;
        if (const std::wstring* text = plx::event_routing::DataToWideString(data, buffer)) version = *text;
        const auto session = parameters.find("target_session");
        if (session != parameters.end() && session->second.numValue == -3) ++events;
      },
      "test");
  CorvilSyncer& syncer = MakeSyncer();
  const std::int64_t before = CurrentUnixTime();
  ASSERT_TRUE(syncer.UpdateNow(true, false));
  const std::int64_t after = CurrentUnixTime();
  EXPECT_EQ(file_text(k_target), served_);
  EXPECT_EQ(described_.load(), 1);
  EXPECT_EQ(done_.load(), 1);
  EXPECT_TRUE(syncer.IsUpdatedSinceInit());
  EXPECT_EQ(syncer.GetConfigVersion(), 7);
  ICorvilSyncerSettings& store = syncer.Settings();
  EXPECT_EQ(store.GetInt32(L"TTL", 0), 3600);
  EXPECT_EQ(store.GetInt32(L"TTLSpread", 0), 600);
  EXPECT_EQ(store.GetInt32(L"PostponeInterval", 0), 3600);
  EXPECT_GE(store.GetInt64(L"LastUpdate", 0), before);
  EXPECT_LE(store.GetInt64(L"LastUpdate", 0), after);
  const std::int64_t next = store.GetInt64(L"NextUpdate", 0);
  EXPECT_GE(next, before + 3300);
  EXPECT_LE(next, after + 3900);
  EXPECT_EQ(store.GetString(L"ConfigId", L""), L"cid-9");
  EXPECT_EQ(store.GetString(L"ConfigName", L""), L"spring");
  EXPECT_EQ(store.GetString(L"ABTests", L""), L"a,b");
  EXPECT_NE(file_text(k_ini).find("Keep=1"), std::string::npos) << "other sections stay";
  EXPECT_EQ(file_text(std::wstring(k_target) + L".new"), "<none>");
  const auto seen = service_->requests();
  ASSERT_EQ(seen.size(), 1u);
  const auto decoded = plx::testing::corvil::decode_request_body(seen[0].body);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->product(), 49);
  for (int i = 0; i < 2000 && events.load() == 0; ++i) Sleep(1);
  EXPECT_EQ(events.load(), 1);
  EXPECT_EQ(version, L"7");
}

// Neither a refused signature nor a file that cannot be written in the asked encoding replaces the target, and
// neither counts as an update; a stale ".new" never stands in for the answer.
TEST_F(Syncer, AnAnswerThatCannotBeUsedLeavesTargetAndStatusAlone) {
  struct row {
    const char* name;
    std::string body;
    std::int32_t encoding;
    const char* line;
  } rows[] = {
      {"unsigned", "[Settings]\r\nLanguage=9\r\n", 0, "DSA file signature verification failed"},
      {"damaged", served_.substr(0, 10) + "X" + served_.substr(11), 0, "DSA file signature verification failed"},
      {"unsupported encoding", served_, 5, "Unsupported encoding method 5"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    plx::log::testing::calls().clear();
    write_text(k_target, "old");
    write_text(k_ini, "[Corvil]\r\nConfigVersion=3\r\nTTL=7200\r\n");
    write_text(std::wstring(k_target) + L".new", "stale");
    service_->expect(post(1), served(r.body));
    CorvilSyncer& syncer = MakeSyncer(r.encoding);
    const std::int64_t before = CurrentUnixTime();
    EXPECT_FALSE(syncer.UpdateNow(true, false));
    EXPECT_EQ(logged(r.line), 1u);
    EXPECT_EQ(file_text(k_target), "old");
    if (r.encoding == 5) {
      EXPECT_EQ(file_text(std::wstring(k_target) + L".new"), "<none>") << "the stale file goes first";
    }
    EXPECT_EQ(syncer.GetConfigVersion(), 3);
    EXPECT_EQ(syncer.Settings().GetInt32(L"TTL", 0), 7200);
    EXPECT_EQ(syncer.Settings().GetInt64(L"LastUpdate", -1), -1);
    EXPECT_FALSE(syncer.IsUpdatedSinceInit());
    EXPECT_EQ(done_.load(), 0);
    // Planned from the answer's time-to-live all the same.
    const std::int64_t next = syncer.Settings().GetInt64(L"NextUpdate", 0);
    EXPECT_GE(next, before + 3300);
    EXPECT_LE(next, before + 3900 + 60);
    syncer_.reset();
    RenewService();
  }
}

// StopSyncer waits for a run in flight, which ends with the callbacks it started with; after it no callback
// is called.
TEST_F(Syncer, ARunInFlightKeepsItsCallbacksAndNoneIsCalledOnceStopSyncerReturned) {
  service_->expect(post(2), served(served_));
  const HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  entered_ = entered;
  CorvilSyncer& syncer = MakeSyncer();
  syncer.StartSyncer();
  std::thread run([&] { EXPECT_TRUE(syncer.UpdateNow(true, false)); });
  const DWORD held = WaitForSingleObject(entered, 60000);
  std::atomic<int> done_at_stop{-1};
  std::thread stop([&] {
    syncer.StopSyncer();
    done_at_stop = done_.load();
  });
  SetEvent(release_);
  run.join();
  stop.join();
  CloseHandle(entered);
  CloseHandle(release_);
  ASSERT_EQ(held, WAIT_OBJECT_0);
  EXPECT_EQ(done_at_stop.load(), 1) << "StopSyncer returned before the run in flight had ended";
  EXPECT_TRUE(syncer.UpdateNow(true, false));
  EXPECT_EQ(file_text(k_target), served_);
  EXPECT_EQ(described_.load(), 1);
  EXPECT_EQ(done_.load(), 1);
  EXPECT_EQ(service_->requests().size(), 2u);
}

TEST_F(Syncer, TheEncodingAndTheSignatureCutShapeTheTarget) {
  const auto base64 = [](const std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return plx::strings::Base64Encode(data, data + bytes.size());
  };
  ASSERT_GT(served_.size(), 144u);
  struct row {
    std::int32_t encoding, strip;
    std::string expected;
  } rows[] = {
      {1, 0, base64(served_)},
      {1, 1, base64(served_.substr(0, served_.size() - 144))},
      {0, 1, served_.substr(0, served_.size() - 144)},
  };
  service_->expect(post(3), served(served_));
  for (const row& r : rows) {
    CorvilSyncer& syncer = MakeSyncer(r.encoding);
    syncer.SetStripSignature(r.strip);
    EXPECT_TRUE(syncer.UpdateNow(true, false));
    EXPECT_EQ(file_text(k_target), r.expected) << r.encoding << " " << r.strip;
  }
}

TEST_F(Syncer, SwitchedOffUpdatesAskNothingAndTheTaskBacksOff) {
  SetServer("none");
  CorvilSyncer& syncer = MakeSyncer();
  EXPECT_TRUE(syncer.UpdateNow(true, false));
  EXPECT_EQ(logged("Update disabled"), 1u);
  EXPECT_EQ(described_.load(), 0);
  for (const std::int64_t wait : {3600, 7200, 14400, 28800, 57600, 86400, 86400}) {
    const std::int64_t before = CurrentUnixTime();
    syncer.RunScheduledUpdate();
    const std::int64_t next = syncer.Settings().GetInt64(L"NextUpdate", 0);
    // The spread is an eighth of the wait: within about a sixteenth either side.
    EXPECT_GE(next, before + wait - wait / 16 - 1) << wait;
    EXPECT_LE(next, CurrentUnixTime() + wait + wait / 16 + 1) << wait;
  }
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(Syncer, OfflineAnUpdateAnswersFalseAndAsksNothing) {
  const auto transport = rpc::RpcModuleInterface().Acquire();
  transport->Initialize({L"test.corvil.syncer", rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                        [](std::uint32_t) { return true; }, nullptr);
  {
    plx::testing::connectivity_peer peer(machine(), L"test.corvil.nixo", L"test.corvil.syncer",
                                         R"({"ipv4": 100, "ipv6": 200})");
    ASSERT_TRUE(peer.ready());
    CorvilSyncer& syncer = MakeSyncer();
    EXPECT_FALSE(syncer.UpdateNow(true, false));
    EXPECT_EQ(described_.load(), 0);
    EXPECT_EQ(file_text(k_target), "<none>");
    syncer_.reset();
  }
  transport->Close(0);
}

// The main syncer turns to the default host when its own host failed; a secondary syncer never does.
TEST_F(Syncer, AFailedHostIsFollowedByTheDefaultHostForTheMainSyncerOnly) {
  SetServer("gone.dorad.test");
  dns().set_fault("gone.dorad.test", tn::dns_responder::fault::name_error);
  const auto settings = plx::settings::AcquireSettingsModule();
  const std::wstring store = settings->GetStorePaths().SettingsStorePath();
  plx::files::create_directories(store.substr(0, store.find_last_of(L'\\')));
  ASSERT_EQ(settings->SetPropertyString(plx::settings::PropertyPath(std::wstring(kDefaultServiceHostPath)),
                                        L"corvil.dorad.test"),
            0);
  service_->expect(post(1), served(served_));
  CorvilSyncer secondary(false, std::make_shared<NetworkConnectivity>());
  secondary.Init(L"gone.dorad.test", L"C:\\Setup\\other.def", 0, nullptr, &Describe, nullptr, this);
  EXPECT_FALSE(secondary.UpdateNow(true, false));
  EXPECT_TRUE(service_->requests().empty()) << "a secondary syncer keeps to its host";
  EXPECT_EQ(file_text(L"C:\\Setup\\other.def"), "<none>");

  CorvilSyncer& syncer = MakeSyncer();
  EXPECT_TRUE(syncer.UpdateNow(true, false));
  EXPECT_EQ(file_text(k_target), served_);
  EXPECT_EQ(service_->requests().size(), 1u);
  EXPECT_EQ(logged("Trying server IP address 'gone.dorad.test'"), 2u) << "each syncer tried its host once";
}

TEST_F(Syncer, AnAsynchronousUpdateIsDueAtOnce) {
  CorvilSyncer& syncer = MakeSyncer();
  const std::int64_t before = CurrentUnixTime();
  EXPECT_TRUE(syncer.UpdateNow(false, true));
  EXPECT_GE(syncer.Settings().GetInt64(L"NextUpdate", 0), before);
  EXPECT_LE(syncer.Settings().GetInt64(L"NextUpdate", 0), CurrentUnixTime());
  EXPECT_EQ(described_.load(), 0);
}

TEST_F(Syncer, TheFirstRunWaitsForAValidTargetsScheduleOnly) {
  const std::wstring path(k_target);
  struct row {
    const char* name;
    std::string content;  // empty: no file
    std::string line;
    bool soon;
  } rows[] = {
      {"missing", "", "Configuration file 'C:\\Setup\\config.def' is missing", true},
      {"unsigned", "[Settings]\r\n", "Existing configuration file 'C:\\Setup\\config.def' has wrong signature", true},
      {"valid", served_, "Configuration file 'C:\\Setup\\config.def' is ok", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    plx::log::testing::calls().clear();
    DeleteFileW(k_target);
    if (!r.content.empty()) write_text(k_target, r.content);
    const std::int64_t planned = CurrentUnixTime() + 5000;
    // Through the store, which may still hold the previous row's file.
    CorvilSyncerSettings store;
    store.SetConfigFile(k_target);
    ASSERT_EQ(store.SetInt64(L"NextUpdate", planned), 0);
    CorvilSyncer& syncer = MakeSyncer();
    const std::int64_t before = CurrentUnixTime();
    syncer.StartSyncer();
    EXPECT_EQ(logged(r.line), 1u);
    EXPECT_EQ(logged("Scheduler task started"), 1u);
    const std::int64_t next = syncer.Settings().GetInt64(L"NextUpdate", 0);
    if (r.soon) {
      EXPECT_GE(next, before + 60);
      EXPECT_LE(next, CurrentUnixTime() + 60);
    } else {
      EXPECT_EQ(next, planned);
    }
    syncer.StopSyncer();
    EXPECT_EQ(logged("Scheduler task ended"), 1u);
  }
}

TEST(AbTests, WholeNamesAreJoinedOnce) {
  const struct {
    const wchar_t* names;
    const wchar_t* addition;
    const wchar_t* expected;
  } rows[] = {
      {L"a,b", L"b", L"a,b"}, {L"a,b", L"c", L"a,b,c"}, {L"", L"x", L"x"},
      {L"abc", L"ab", L"abc,ab"}, {L"x", L"", L"x"},    {L"a", L"b,a,c", L"a,b,c"},
  };
  for (const auto& r : rows) {
    std::wstring names = r.names;
    AppendAbTests(names, r.addition);
    EXPECT_EQ(names, r.expected) << r.names << " + " << r.addition;
  }
}

class Module : public Syncer {};

TEST_F(Module, WithoutAMainSyncerOnlyUpdateNowAndStopAnswer) {
  CorvilSyncModule module;
  EXPECT_FALSE(module.UpdateNow(true, false));
  EXPECT_EQ(logged("UpdateNow - main syncer not initialized"), 1u);
  EXPECT_FALSE(module.IsUpdatedSinceInit());
  module.StopSyncer();
  for (const auto& call : std::vector<std::function<void()>>{[&] { module.GetSettings(); },
                                                             [&] { module.StartSyncer(); },
                                                             [&] { module.ShouldUpdateConfig(); },
                                                             [&] { module.GetConfigVersion(); }}) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const plx::exceptions::error& e) {
      EXPECT_STREQ(e.what(), "main syncer not initialized");
    }
  }
}

TEST_F(Module, TheAbTestsOfTheMainSyncerComeFirstAndDeadSecondariesAreSkipped) {
  write_text(k_ini, "[Corvil]\r\nABTests=a,b\r\n");
  write_text(L"C:\\Setup\\one.ini", "[Corvil]\r\nABTests=b\r\n");
  write_text(L"C:\\Setup\\two.ini", "[Corvil]\r\nABTests=c\r\n");
  write_text(L"C:\\Setup\\gone.ini", "[Corvil]\r\nABTests=z\r\n");
  CorvilSyncModule module;
  module.InitMainSyncer(L"corvil.dorad.test", k_target, nullptr, &Describe, nullptr, this, nullptr, 0);
  const auto one = module.CreateSyncer(L"h", L"C:\\Setup\\one.def", nullptr, &Describe, nullptr, this, nullptr, 0);
  auto gone = module.CreateSyncer(L"h", L"C:\\Setup\\gone.def", nullptr, &Describe, nullptr, this, nullptr, 0);
  const auto two = module.CreateSyncer(L"h", L"C:\\Setup\\two.def", nullptr, &Describe, nullptr, this, nullptr, 0);
  gone.reset();
  EXPECT_EQ(module.GetAbTests(), L"a,b,c");
  EXPECT_EQ(module.GetSettings()->GetString(L"ABTests", L""), L"a,b");
}

TEST_F(Module, ANewMainSyncerHasNoTaskUntilStarted) {
  CorvilSyncModule module;
  module.InitMainSyncer(L"corvil.dorad.test", k_target, nullptr, &Describe, nullptr, this, nullptr, 0);
  module.StartSyncer();
  EXPECT_EQ(logged("Scheduler task started"), 1u);
  module.InitMainSyncer(L"corvil.dorad.test", k_target, nullptr, &Describe, nullptr, this, nullptr, 0);
  EXPECT_EQ(logged("Scheduler task ended"), 1u) << "the replaced syncer's task stops";
  module.StopSyncer();
  EXPECT_EQ(logged("Scheduler task ended"), 1u) << "the new one has none to stop";
}

TEST_F(Module, HoldsTheBaseLibraryAndTheCoreWhileItLives) {
  const LONG base = plx::root::BaseLibraryReferenceCount();
  const LONG core = plx::root::CoreReferenceCount();
  {
    CorvilSyncModule module;
    EXPECT_EQ(plx::root::BaseLibraryReferenceCount(), base + 1);
    EXPECT_GE(plx::root::CoreReferenceCount(), core + 1);
  }
  EXPECT_EQ(plx::root::BaseLibraryReferenceCount(), base);
  EXPECT_EQ(plx::root::CoreReferenceCount(), core);
}

// A logger of its own, apart from the process's recording one.
class OwnLogger final : public plx::log::logging_base::empty_logger {
 public:
  using ILogger::Log;
  using ILogger::LogW;
  void Log(int, const plx::log::LogSite& site, const char* text, std::size_t length) override {
    const std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(std::string(site.component) + "|" + std::string(text, length));
  }
  void LogW(int level, const plx::log::LogSite& site, const wchar_t* text, std::size_t length) override {
    Log(level, site, plx::strings::to_narrow_utf8(std::wstring(text, length)));
  }
  bool IsEnabled(int) const override { return true; }
  std::vector<std::string> lines() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

// The logger given to an init (main or secondary) receives the syncer's lines; without one they go to the
// process logger.
TEST_F(Module, TheSyncersLinesGoToTheLoggerTheirCreatorGave) {
  SetServer("none");
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "own logger" : "process logger");
    plx::log::testing::calls().clear();
    const auto logger = std::make_shared<OwnLogger>();
    const std::shared_ptr<plx::log::ILogger> given = own ? logger : nullptr;
    CorvilSyncModule module;
    module.InitMainSyncer(L"corvil.dorad.test", k_target, nullptr, &Describe, nullptr, this, given, 0);
    EXPECT_TRUE(module.UpdateNow(true, false));
    const auto secondary =
        module.CreateSyncer(L"h", L"C:\\Setup\\other.def", nullptr, &Describe, nullptr, this, given, 0);
    secondary->StartSyncer();
    secondary->StopSyncer();
    const std::vector<std::string> expected = {"corvsync|Update disabled", "corvsync|Scheduler task ended"};
    std::vector<std::string> seen;
    for (const std::string& line : logger->lines()) {
      if (std::find(expected.begin(), expected.end(), line) != expected.end()) seen.push_back(line);
    }
    EXPECT_EQ(seen, own ? expected : std::vector<std::string>{});
    EXPECT_EQ(logged("Update disabled"), own ? 0u : 1u);
    EXPECT_EQ(logged("Scheduler task ended"), own ? 0u : 1u);
  }
}

// In the engine mode the update is the setup folder's engine program refreshing the file itself.
TEST_F(Syncer, TheEngineModeRunsTheEngineAndReportsItsExitCode) {
  namespace state = plx::mervik::testing;
  plx::mervik::detail::ResetStateCache();
  const std::wstring& key = ProductRegistrySubkey();
  ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), L"ProgramFolder", state::kProgramFolder,
                                          REG_SZ));
  ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), L"DataFolder",
                                          L"C:\\ProgramData\\Dorad Software\\Dorad", REG_SZ));
  plx::files::create_directories(state::kSetupFolder);
  ASSERT_TRUE(state::complete_state().Save());
  plx::testing::install_peer(machine().host_c("Program Files/Dorad Software/Dorad/setup/mervik.exe"),
                             "corvil_engine_peer");
  const struct {
    const char* code;
    bool result;
    const char* line;
  } rows[] = {
      {"0", true, "Update of config file by Mervik succeeded."},
      {"8", false, "Error in updating config file by Mervik, error code 8 (0x8)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    plx::log::testing::calls().clear();
    done_ = 0;
    write_text(L"C:\\Setup\\engine-exit.txt", r.code);
    DeleteFileW(L"C:\\Setup\\engine-command.txt");
    CorvilSyncModule module;
    module.InitMainSyncerForMervik(L"corvil.dorad.test", k_target, &Done, this, nullptr);
    EXPECT_EQ(module.UpdateNow(true, false), r.result);
    EXPECT_EQ(logged(r.line), 1u);
    EXPECT_EQ(file_text(L"C:\\Setup\\engine-command.txt"),
              "\"C:\\Program Files\\Dorad Software\\Dorad\\setup\\mervik.exe\" /wait /instop:update_configdef");
    EXPECT_EQ(module.IsUpdatedSinceInit(), r.result);
    EXPECT_EQ(done_.load(), r.result ? 1 : 0);
    EXPECT_EQ(described_.load(), 0) << "the engine describes the installation itself";
  }
  EXPECT_TRUE(service_->requests().empty());
  plx::mervik::detail::ResetStateCache();
}

std::size_t AbTestsHandlers() {
  std::size_t n = 0;
  for (const auto& entry : plx::event_routing::GetRequestRouting()->GetHandlerList()) {
    n += entry.first == "app.corvil.GetAbTests";
  }
  return n;
}

class ModuleAsSystem : public Module {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = Module::profile();
    p.document["run_as"] = "system";
    return p;
  }
};

TEST_F(ModuleAsSystem, TheAbTestsRequestIsRegisteredOnceAndAnswersTheUnion) {
  write_text(k_ini, "[Corvil]\r\nABTests=a,b\r\n");
  write_text(L"C:\\Setup\\one.ini", "[Corvil]\r\nABTests=c\r\n");
  CorvilSyncModule module;
  for (int i = 0; i < 3; ++i) {
    module.InitMainSyncer(L"corvil.dorad.test", k_target, nullptr, &Describe, nullptr, this, nullptr, 0);
  }
  const auto one = module.CreateSyncer(L"h", L"C:\\Setup\\one.def", nullptr, &Describe, nullptr, this, nullptr, 0);
  EXPECT_EQ(AbTestsHandlers(), 1u);
  Json::Value output, error;
  ASSERT_TRUE(plx::event_routing::SendJsonRequest("app.corvil.GetAbTests", Json::Value(), output, error, {}));
  Json::Value expected(Json::objectValue);
  expected["value"] = "a,b,c";
  EXPECT_EQ(output, expected);
}

TEST_F(Module, AsTheUserTheAbTestsRequestIsNeverRegistered) {
  CorvilSyncModule module;
  module.InitMainSyncer(L"corvil.dorad.test", k_target, nullptr, &Describe, nullptr, this, nullptr, 0);
  module.InitMainSyncer(L"corvil.dorad.test", k_target, nullptr, &Describe, nullptr, this, nullptr, 0);
  EXPECT_EQ(AbTestsHandlers(), 0u);
}

}  // namespace
