// The Kyrn module: the refresh schedule (saturating, one run for 0 and the largest interval) and the version
// comparison as tables; on a fast machine clock the first refresh at the install time plus the interval,
// recorded even when updates are off, the version task until the stored instance is current, a suite product
// that schedules and migrates nothing; the maintenance of the stored instance and the installer data; and a
// destruction that a stalled download of a task does not hold up.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>
#include <optional>
#include <string>

#include "base/files/operations/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "remote/kyrn/json_text.h"
#include "remote/kyrn/module/kyrn_module.h"
#include "remote/kyrn/registry/task_scheduler.h"
#include "remote/kyrn/tests/fixtures/branding_fixture.h"
#include "remote/kyrn/tests/fixtures/branding_server_fixture.h"
#include "remote/kyrn/tests/fixtures/kyrn_fixture.h"
#include "remote/kyrn/tests/fixtures/peer_process.h"
#include "remote/kyrn/tests/peers/peer_transport.h"
#include "tests/support/machine_files.h"

// Several tests below judge the module by its log: they clear the recorded calls, let machine time
// pass and count the messages that begin with a known text.
PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::kyrn {
namespace {

namespace tn = plx::testing::net;

// In a schedule this value means "does not come": as a first run it lies beyond reach, as a period
// it leaves a task with its first run alone.
constexpr std::int64_t k_max = std::numeric_limits<std::int64_t>::max();
constexpr const wchar_t* k_last_run = L"pxcfg://settings/BrandingData/RefreshTaskLastRun";
constexpr const wchar_t* k_product_folder = L"C:\\ProgramData\\Dorad Software\\Dorad Antivirus\\brandingdata\\av";

// Counts the recorded messages that begin with the given text. rfind with position 0 can match
// only at the start, so the same words further inside a message are not counted.
int logged(const std::string& start) {
  int count = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    if (call.text.rfind(start, 0) == 0) ++count;
  }
  return count;
}

TEST(KyrnSchedule, TheRefreshScheduleSaturatesAndRunsOnceForZeroAndTheLargestInterval) {
  // The last run is in seconds, the first run in 100 ns ticks and the period in microseconds. For
  // {100, 7}: 100 s are 1,000,000,000 ticks and seven days 6,048,000,000,000, so the first run is
  // 6,049,000,000,000 and the period 604,800,000,000. A last run of 1e12 s would be 1e19 ticks,
  // above the 64-bit limit of about 9.22e18, so the first run is clamped while the period stays
  // exact; the last row clamps at the lower end in the same way.
  const struct {
    std::int64_t last_run;
    std::int32_t days;
    std::int64_t first_run;
    std::int64_t period;
  } rows[] = {
      {100, 7, 100 * 10000000LL + 7 * 864000000000LL, 7 * 86400000000LL},
      {100, 0, 100 * 10000000LL, k_max},
      {100, 2147483647, k_max, k_max},
      {1000000000000LL, 7, k_max, 7 * 86400000000LL},
      {100, -2, 100 * 10000000LL - 2 * 864000000000LL, -2 * 86400000000LL},
      {-1000000000000LL, -1, std::numeric_limits<std::int64_t>::min(), -86400000000LL},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.last_run) + " " + std::to_string(r.days));
    const RefreshSchedule s = ComputeRefreshSchedule(r.last_run, r.days);
    EXPECT_EQ(s.first_run, r.first_run);
    EXPECT_EQ(s.period, r.period);
  }
}

TEST(KyrnSchedule, AStoredVersionLowerThanTheProductsNeedsAnUpdate) {
  // Parts compare as numbers: 1.10.0 is above 1.9.9 because 10 > 9, where a text comparison would
  // say the opposite. A shorter version is lower than the same one with a further non-zero part,
  // and an empty or non-numeric stored version counts as lower, so it leads to an update.
  const struct {
    const char* stored;
    const char* current;
    bool lower;
  } rows[] = {
      {"1.2.3", "1.2.3.4", true}, {"1.2.3.4", "1.2.3.4", false}, {"", "1.2.3", true},
      {"1.10.0", "1.9.9", false}, {"2", "1.99.99.99", false},    {"x.y", "0.0.0.1", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.stored) + " " + r.current);
    EXPECT_EQ(IsVersionLower(r.stored, r.current), r.lower);
  }
}

class KyrnModule_ : public plx::testing::scaled_machine_test {
 protected:
  void SetUp() override {
    scaled_machine_test::SetUp();
    // Seven days ago plus a minute: with an interval of seven days the first refresh falls 60
    // machine seconds after this point.
    install_time = UnixTicksNow() / 10000000 - 7 * 86400 + 60;
    testing::record_product(L"dorad-av", true, "Dorad Antivirus",
                            "install_time=" + std::to_string(install_time) + "\n");
    testing::record_version(L"dorad-av", "26.1.4.9");
    settings.emplace();
    // Cleared last, so that messages caused by the preparation do not enter the counts of a test.
    log::testing::calls().clear();
  }
  void TearDown() override {
    // The module works on the settings through a pointer, so it goes first, then the settings,
    // then the machine beneath both.
    module.reset();
    settings.reset();
    scaled_machine_test::TearDown();
  }
  // Replaces the module but keeps settings and stored files, which lets a test check what a later
  // module finds. The old module is destroyed before the identity it points to is changed.
  // References taken from it are invalid afterwards, and Initialize is left to the caller.
  detail::KyrnModule& make(const wchar_t* product_id = L"dorad-av") {
    module.reset();
    identity.product_id = product_id;
    identity.brand = branding::Brand::dorad;
    ObjectInstancesConfig config{&settings->get()};
    config.identity = &identity;
    module.emplace(config);
    return *module;
  }
  IProductInstanceStorage& storage() { return module->GetObjectInstances().GetProductInstanceStorage(); }
  // Returns -1 as long as no refresh has been recorded; the waiting loops use that as their "not
  // yet".
  std::int64_t last_run() {
    std::int64_t value = -1;
    settings->get().GetPropertyOrDefaultInt64(k_last_run, &value);
    return value;
  }
  // Saves under the id dorad-av, which GetThis finds because make() uses the same id by default.
  void store(const char* document) { storage().Save(lumic::ParseJsonText(document), L"dorad-av"); }

  std::int64_t install_time = 0;
  // Declared before the module, as is the identity: members are destroyed in reverse order, so
  // what the module points to outlives it.
  std::optional<testing::local_settings> settings;
  branding::ThisProductInfo identity;
  std::optional<detail::KyrnModule> module;
};

TEST_F(KyrnModule_, TheFirstRefreshFallsAtTheInstallTimePlusTheIntervalAndIsRecordedWithUpdatesOff) {
  // Due a machine hour from now; recorded when it ran, so not before.
  install_time = UnixTicksNow() / 10000000 - 7 * 86400 + 3600;
  testing::record_product(L"dorad-av", true, "Dorad Antivirus", "install_time=" + std::to_string(install_time) + "\n");
  make();
  // Taken before Initialize so that the check below can prove the due time was still ahead.
  // Otherwise a task that ran at once could pass as one that waited.
  const std::int64_t initialized = UnixTicksNow() / 10000000;
  module->Initialize({});
  // Up to 60000 waits of 100 ms are 100 machine minutes, enough for the refresh due after 60.
  for (int i = 0; i < 60000 && last_run() == -1; ++i) Sleep(100);
  ASSERT_NE(last_run(), -1);
  EXPECT_LT(initialized, install_time + 7 * 86400);
  EXPECT_GE(last_run(), install_time + 7 * 86400);
  EXPECT_EQ(logged("Branding Data Update Enabled: 0"), 1);
}

TEST_F(KyrnModule_, AnIntervalOfZeroRunsOnceAndTheLargestNeverComes) {
  ASSERT_EQ(settings->get().SetPropertyInt32(L"pxdef://config/BrandingData/RefreshIntervalInDays", 0), 0);
  // A time long past that also differs from -1: the loop below sees the run as soon as it replaces
  // 1000 with its own time.
  ASSERT_EQ(settings->get().SetPropertyInt64(k_last_run, 1000), 0);
  make().Initialize({});
  for (int i = 0; i < 60000 && last_run() == 1000; ++i) Sleep(100);
  // The first run is already recorded here; the further half hour gives a wrongly repeated run the
  // time to show up in the count.
  Sleep(30 * 60 * 1000);
  EXPECT_EQ(logged("Inside branding refresh task"), 1);

  // Without this the run of the first half would be counted against the second, which expects
  // none.
  log::testing::calls().clear();
  ASSERT_EQ(settings->get().SetPropertyInt32(L"pxdef://config/BrandingData/RefreshIntervalInDays", 2147483647), 0);
  make().Initialize({});
  Sleep(30 * 60 * 1000);
  EXPECT_EQ(logged("Inside branding refresh task"), 0);
}

TEST_F(KyrnModule_, TheSuiteProductOnItsOwnOrControlledSchedulesAndMigratesNothing) {
  // Both modes are tried on the same settings, so the checks of the second pass also cover
  // anything the first one left behind.
  for (const SuiteMode mode : {SuiteMode::Standalone, SuiteMode::Controlled}) {
    make(L"dorad-suite").Initialize({mode, branding::Product::suite});
    Sleep(10 * 60 * 1000);
    EXPECT_EQ(last_run(), -1);
    EXPECT_EQ(logged("Inside branding refresh task"), 0);
    // Starts at 0, so a flag that was never written and one that is written as 0 both count as not
    // migrated.
    std::int32_t migrated = 0;
    settings->get().GetPropertyOrDefaultInt32(L"pxcfg://settings/Kyrn/SecureStorageMigrated", &migrated);
    EXPECT_EQ(migrated, 0);
  }
}

TEST_F(KyrnModule_, AnOlderStoredInstanceIsRefreshedByTheVersionTaskUntilItIsCurrent) {
  make();
  store(R"({"pi_data": {"data": {"coreBranding": {}}}, "pi_version": "1.2.3"})");
  module->Initialize({});
  for (int i = 0; i < 60000 && storage().GetThis()->GetInstanceJson()["pi_version"] != "26.1.4"; ++i) Sleep(100);
  EXPECT_EQ(storage().GetThis()->GetInstanceJson()["pi_version"], "26.1.4");
  // Long enough for several more runs if the task went on after its success; the count of one
  // shows that it stopped.
  Sleep(20 * 60 * 1000);
  EXPECT_EQ(logged("inside branding version update task"), 1);
  EXPECT_EQ(logged("branding storages already migrated"), 0);

  // A second module over the same settings finds the migration done by the first. The log is not
  // cleared in between, so the count goes from 0 to 1.
  make().Initialize({});
  EXPECT_EQ(logged("branding storages already migrated"), 1);
}

TEST_F(KyrnModule_, TheStoredInstanceNeedsAnUpdateWhenItsVersionIsLowerOrMissing) {
  // A document without pi_version needs an update like an old one, but no document at all does
  // not. 26.1.4 counts as current although the product is recorded as 26.1.4.9.
  const struct {
    const char* document;  // null: none stored
    bool required;
  } rows[] = {
      {R"({"pi_data": {"data": {"coreBranding": {}}}, "pi_version": "1.2.3"})", true},
      {R"({"pi_data": {"data": {"coreBranding": {}}}, "pi_version": "26.1.4"})", false},
      {R"({"pi_data": {"data": {"coreBranding": {}}}})", true},
      {nullptr, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.document ? r.document : "none");
    make();
    // A null value replaces the document of the previous row, so the last row really starts with
    // nothing stored.
    storage().SaveThis(r.document ? lumic::ParseJsonText(r.document) : Json::Value());
    log::testing::calls().clear();
    module->Initialize({});
    // Checked without waiting: the decision is made inside Initialize, not in the task that
    // follows from it.
    EXPECT_EQ(logged("Branding update required"), r.required ? 1 : 0);
  }
}

TEST_F(KyrnModule_, AStoredDocumentWithoutDataIsRemoved) {
  make();
  // The version is current, so the missing pi_data alone is the reason for the removal, which is
  // complete when Initialize returns.
  store(R"({"pi_version": "26.1.4"})");
  module->Initialize({});
  EXPECT_TRUE(storage().GetThis()->GetInstanceJson().isNull());
  EXPECT_EQ(logged("Invalid Pii data removed"), 1);
}

TEST_F(KyrnModule_, RemovingTheInstanceDeletesItsFilesExceptInAControlledProduct) {
  const std::wstring policy = std::wstring(k_product_folder) + L"\\policy.def";
  // The placeholder {brandingdatadir} stands for the product's folder, so this entry names the
  // very file created below. That link is how the removal finds it.
  const char* document =
      R"({"pi_data": {"data": {"coreBranding": {"policy": {"fileLocation": "{brandingdatadir}\\policy.def"}}}}})";
  make();
  store(document);
  files::set_file_content(policy, "p", 1, files::content_create_always);
  // Set directly instead of through Initialize, which keeps the tasks out of this test.
  module->GetObjectInstances().GetSuiteSupport().InitSuiteMode(SuiteMode::Controlled, branding::Product::suite);
  module->RemoveProductInstance();
  EXPECT_EQ(plx::testing::read_machine_file(policy), "p");
  EXPECT_FALSE(storage().GetThis()->GetInstanceJson().isNull());
  testing::expect_error([&] { module->GetInstallerProductInstanceData(); }, 50,
                        "InstallerProductInstanceData requested in controlled product");

  // The new module starts without the controlled mode while document and file are still there, so
  // the same call now removes both.
  make();
  module->RemoveProductInstance();
  EXPECT_EQ(GetFileAttributesW(policy.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(storage().GetThis()->GetInstanceJson().isNull());
  testing::expect_error([&] { module->GetInstallerProductInstanceData(); }, 1168, "No Kyrn Data Available");
}

// A download of the version task that the server never answers, on a fast machine clock (a run that fails
// on the way is followed by the next, five machine minutes later).
class KyrnStalledDownload : public testing::branding_server_test {
 protected:
  // The twenty machine minutes before the version task shrink to a little over one real second.
  double scale() const override { return 1000; }
  void SetUp() override {
    branding_server_test::SetUp();
    testing::record_product(L"dorad-av", true, "Dorad Antivirus");
    testing::record_version(L"dorad-av", "26.1.4.9");
    settings.emplace();
  }
  void TearDown() override {
    module.reset();
    settings.reset();
    branding_server_test::TearDown();
  }

  std::optional<testing::local_settings> settings;
  branding::ThisProductInfo identity;
  std::optional<detail::KyrnModule> module;
};

TEST_F(KyrnStalledDownload, DestructionEndsTheTasksAndTheirTransferWithoutWaitingForTheServer) {
  tn::expectation e;
  e.path = "/stalled.def";
  e.times = -1;  // the co-branding resources ask for the policy too
  tn::answer stalled;
  stalled.stall_head_ms = 45000;  // beyond the client's 30-second limit: only cancelling ends it sooner
  secure.expect(e, stalled);
  identity.product_id = L"dorad-av";
  identity.brand = branding::Brand::dorad;
  ObjectInstancesConfig config{&settings->get()};
  config.identity = &identity;
  module.emplace(config);
  // The old version makes the version task run, and the address of the test server sends its
  // download to the stalled answer.
  const std::string document = R"({"pi_data": {"data": {"coreBranding": {"policy": {)"
                               R"("fileLocation": "{brandingdatadir}\\stalled.def", "downloadUrl": ")" +
                               origin() + R"(/stalled.def"}}}}, "pi_version": "1.2.3"})";
  module->GetObjectInstances().GetProductInstanceStorage().SaveThis(lumic::ParseJsonText(document));
  module->Initialize({});
  // The version task starts 20 machine minutes later and asks for the policy.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (secure.requests().empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Destruction must meet a transfer under way; without a request the time measured below would
  // prove nothing.
  ASSERT_FALSE(secure.requests().empty());
  const auto start = std::chrono::steady_clock::now();
  module.reset();
  // 25 seconds lie below the client's limit of 30 and the server's delay of 45, so waiting for
  // either one fails the check.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25))
      << "neither the stalled answer nor the client's time limit was waited for";
}

// Installer notifications come as ad-hoc events of other processes: the routing peer sends them.
class KyrnNotifications : public KyrnModule_ {
 protected:
  void SetUp() override {
    KyrnModule_::SetUp();
    // The name kyrn_test is the one the peer process gets on its command line; both must agree for
    // its events to arrive here.
    transport = testing::start_peer_transport({L"kyrn_test", event_routing::rpc::endpoint_kind_global, {}});
  }
  void TearDown() override {
    // The module ends before the transport that delivers its events is closed. The reset in the
    // base class then finds an empty optional, which is harmless.
    module.reset();
    transport->Close(0);
    KyrnModule_::TearDown();
  }
  std::shared_ptr<event_routing::rpc::IModule> transport;
};

TEST_F(KyrnNotifications, AFinishedInstallationClearsThePathCachesAndOtherStatesKeepThem) {
  // Initialize is not called: the caches have to react to notifications without it.
  IPaths& paths = make().GetObjectInstances().GetPaths();
  // This look-up fills the cache. The record changed right after it stays invisible until
  // something clears the cache, which is what makes the clearing observable.
  const std::wstring before = paths.GetProductBrandingDataFolder(L"dorad-av");
  testing::record_product(L"dorad-av", true, "Dorad Moved");
  testing::peer_process peer(machine(), "routing_peer", L"kyrn_peer kyrn_test");
  ASSERT_TRUE(peer.ready());
  for (const char* state : {"starting", "progress"}) {
    peer.send(std::string("adhoc\tlumic.global.notification\t{\"state\": \"") + state + "\"}");
    EXPECT_EQ(peer.next("answer"), (std::vector<std::string>{"answer", "sent"}));
  }
  EXPECT_EQ(paths.GetProductBrandingDataFolder(L"dorad-av"), before);
  peer.send("adhoc\tlumic.global.notification\t{\"state\": \"finished\"}");
  EXPECT_EQ(peer.next("answer"), (std::vector<std::string>{"answer", "sent"}));
  std::wstring now = before;
  // The answer "sent" confirms the sending and not the handling in this process, so the new folder
  // is polled for.
  for (int i = 0; i < 600000 && now == before; ++i) {
    Sleep(100);
    now = paths.GetProductBrandingDataFolder(L"dorad-av");
  }
  EXPECT_EQ(now, L"C:\\ProgramData\\Dorad Software\\Dorad Moved\\brandingdata\\av");
}

}  // namespace
}  // namespace plx::kyrn
