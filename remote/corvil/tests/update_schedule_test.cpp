// The syncer's "Corvil" store and its schedule computations on the machine's INI files and clock.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "remote/corvil/schedule_requests.h"
#include "remote/corvil/scheduling_params.h"
#include "remote/corvil/syncer_settings.h"
#include "remote/corvil/update_schedule.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::corvilsync;

std::string read_text(const wchar_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<none>";
  char buffer[4096];
  DWORD got = 0;
  ReadFile(file, buffer, sizeof buffer, &got, nullptr);
  CloseHandle(file);
  return std::string(buffer, got);
}

void write_text(const wchar_t* path, const std::string& text) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

std::size_t logged(const std::string& text) {
  std::size_t n = 0;
  for (const auto& c : plx::log::testing::calls_snapshot()) n += c.site.rfind("corvsync|", 0) == 0 && c.text == text;
  return n;
}

class UpdateSchedule : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::log::testing::calls().clear();
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Setup", nullptr));
    settings_.SetConfigFile(L"C:\\Setup\\config.def");
    // No connectivity service in these tests: the tracker stays online.
    params_ = std::make_unique<ConfigUpdaterSchedulingParams>(settings_, std::make_shared<NetworkConnectivity>());
  }

  CorvilSyncerSettings settings_;
  std::unique_ptr<ConfigUpdaterSchedulingParams> params_;
};

TEST_F(UpdateSchedule, TheIniFileIsNamedAfterTheConfigurationFile) {
  const std::pair<const wchar_t*, const wchar_t*> rows[] = {
      {L"C:\\setup\\config.def", L"C:\\setup\\config.ini"},
      {L"C:\\setup\\conf", L"C:\\setup\\conf.ini"},
      {L"C:\\set.up\\conf", L"C:\\set.up\\conf.ini"},
      {L"C:/setup/a.b.def", L"C:/setup\\a.b.ini"},
  };
  for (const auto& [config, ini] : rows) EXPECT_EQ(SyncerIniPath(config), ini);
}

TEST_F(UpdateSchedule, AnIniAtTheOlderLocationIsMovedOverTheNewOne) {
  write_text(L"C:\\Setup\\config.ini", "[Other]\r\nKeep=0\r\n");
  SetFileAttributesW(L"C:\\Setup\\config.ini", FILE_ATTRIBUTE_READONLY);
  write_text(L"C:\\Setup\\config.def.ini", "[Corvil]\r\nTTL=120\r\n");
  CorvilSyncerSettings moved;
  moved.SetConfigFile(L"C:\\Setup\\config.def");
  EXPECT_EQ(moved.IniPath(), L"C:\\Setup\\config.ini");
  EXPECT_EQ(GetFileAttributesW(L"C:\\Setup\\config.def.ini"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(moved.GetInt32(L"TTL", 86400), 120);
  // A folder of that name is no older file: nothing moves.
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Setup\\config.def.ini", nullptr));
  moved.SetConfigFile(L"C:\\Setup\\config.def");
  EXPECT_EQ(moved.GetInt32(L"TTL", 86400), 120);
}

TEST_F(UpdateSchedule, ValuesLiveInTheCorvilSectionBesideOtherSections) {
  write_text(L"C:\\Setup\\config.ini", "[Settings]\r\nMode=1\r\n");
  EXPECT_EQ(settings_.GetInt64(L"NextUpdate", 0), 0);
  EXPECT_EQ(settings_.GetString(L"ConfigId", L"none"), L"none");
  EXPECT_EQ(settings_.SetInt64(L"NextUpdate", 1700000000123LL), 0);
  EXPECT_EQ(settings_.SetString(L"ConfigId", L"id-1"), 0);
  EXPECT_EQ(settings_.GetInt64(L"NextUpdate", 0), 1700000000123LL);
  EXPECT_EQ(settings_.GetString(L"ConfigId", L""), L"id-1");
  const std::string text = read_text(L"C:\\Setup\\config.ini");
  EXPECT_NE(text.find("[Settings]"), std::string::npos) << text;
  EXPECT_NE(text.find("Mode=1"), std::string::npos) << text;
  EXPECT_NE(text.find("[Corvil]"), std::string::npos) << text;
  // An unreadable value gives the default.
  EXPECT_EQ(settings_.SetString(L"TTL", L"soon"), 0);
  EXPECT_EQ(settings_.GetInt32(L"TTL", 86400), 86400);
}

TEST_F(UpdateSchedule, TheConfigurationIsDueOnceItsTimeHasPassed) {
  struct row {
    const char* what;
    bool set;
    std::int64_t offset;  // from now; ignored for the stored 0
    bool due;
  };
  const row rows[] = {{"absent", false, 0, false},
                      {"stored 0", true, 0, false},
                      {"a second past", true, -1, true},
                      {"an hour ahead", true, 3600, false}};
  for (const row& r : rows) {
    CorvilSyncerSettings fresh;
    fresh.SetConfigFile(L"C:\\Setup\\due-" + std::to_wstring(&r - rows) + L".def");
    if (r.set) fresh.SetInt64(L"NextUpdate", r.offset == 0 ? 0 : CurrentUnixTime() + r.offset);
    EXPECT_EQ(ShouldUpdateConfig(fresh), r.due) << r.what;
  }
  // Equal to now is not yet due (unless the clock moved on meanwhile).
  const std::int64_t now = CurrentUnixTime();
  settings_.SetInt64(L"NextUpdate", now);
  const bool due = ShouldUpdateConfig(settings_);
  if (CurrentUnixTime() == now) {
    EXPECT_FALSE(due);
  }
  EXPECT_EQ(logged("ShouldUpdateConfig : yes"), due ? 2u : 1u);
  EXPECT_EQ(logged("ShouldUpdateConfig : no"), due ? 3u : 4u);
}

TEST_F(UpdateSchedule, TheNextUpdateSpreadsAroundTheTimeToLive) {
  struct row {
    std::int32_t r, spread, offset;
  };
  const row rows[] = {{0, 43200, -21600}, {32767, 43200, 21600}, {16383, 43200, -2},
                      {0, 0, 0},          {32767, 1, 0},         {32767, 86400, 43200}};
  for (const row& c : rows) EXPECT_EQ(SpreadOffset(c.r, c.spread), c.offset) << c.r << " " << c.spread;

  ScheduleNextUpdateAt(settings_, *params_, true, 3600, 600, 1000000, 0);
  EXPECT_EQ(settings_.GetInt64(L"NextUpdate", 0), 1000000 + 3600 - 300);
  EXPECT_EQ(params_->NextUpdate(), 1000000 + 3600 - 300);
  EXPECT_EQ(settings_.GetInt32(L"TTL", 0), 3600);
  EXPECT_EQ(settings_.GetInt32(L"TTLSpread", 0), 600);
  EXPECT_EQ(settings_.GetInt64(L"LastUpdate", 0), 1000000);
  // Not updated: only the next update moves.
  ScheduleNextUpdateAt(settings_, *params_, false, 7200, 900, 2000000, 32767);
  EXPECT_EQ(settings_.GetInt64(L"NextUpdate", 0), 2000000 + 7200 + 450);
  EXPECT_EQ(settings_.GetInt32(L"TTL", 0), 3600);
  EXPECT_EQ(settings_.GetInt64(L"LastUpdate", 0), 1000000);

  // With the generator: within now + ttl ± spread / 2.
  const std::int64_t before = CurrentUnixTime();
  ScheduleNextUpdate(settings_, *params_, true, 86400, 43200);
  const std::int64_t after = CurrentUnixTime();
  EXPECT_GE(params_->NextUpdate(), before + 86400 - 21600);
  EXPECT_LE(params_->NextUpdate(), after + 86400 + 21600);
  EXPECT_GE(settings_.GetInt64(L"LastUpdate", 0), before);
}

TEST_F(UpdateSchedule, TheGeneratorIsTheRuntimesLinearCongruentialOne) {
  LinearCongruentialGenerator g(1);
  std::vector<std::int32_t> drawn;
  for (int i = 0; i < 5; ++i) drawn.push_back(g.Next());
  EXPECT_EQ(drawn, (std::vector<std::int32_t>{41, 18467, 6334, 26500, 19169}));
}

TEST_F(UpdateSchedule, PostponingDoublesUpToADay) {
  struct row {
    std::int64_t stored;
    std::int32_t wait, next;
  };
  const row rows[] = {{100, 3600, 7200}, {50000, 50000, 86400}, {90000, 86400, 86400}, {-5, 3600, 7200}};
  for (const row& r : rows) {
    settings_.SetInt64(L"PostponeInterval", r.stored);
    EXPECT_EQ(PostponeUpdate(settings_), r.wait) << r.stored;
    EXPECT_EQ(settings_.GetInt32(L"PostponeInterval", 0), r.next) << r.stored;
  }
  EXPECT_EQ(logged("Current postpone interval: 3600, next 7200"), 2u);
  // From nothing: 3600, 7200, … up to 86400.
  ResetPostponeInterval(settings_);
  EXPECT_EQ(logged("Postpone interval was reset"), 1u);
  std::vector<std::int32_t> waits;
  for (int i = 0; i < 7; ++i) waits.push_back(PostponeUpdate(settings_));
  EXPECT_EQ(waits, (std::vector<std::int32_t>{3600, 7200, 14400, 28800, 57600, 86400, 86400}));
}

TEST_F(UpdateSchedule, TheTaskWaitsForTheStoredTimeAndPlansRuns) {
  const std::int64_t now = CurrentUnixTime();
  params_->SetNextUpdate(now + 3600);
  EXPECT_EQ(settings_.GetInt64(L"NextUpdate", 0), now + 3600);
  const std::int64_t wait = plx::threading::duration_to_seconds(params_->get_wait_interval());
  EXPECT_LE(wait, 3600);
  EXPECT_GE(wait, 3600 - (CurrentUnixTime() - now));
  params_->SetNextUpdate(now - 10);
  EXPECT_EQ(params_->get_wait_interval(), 0);
  EXPECT_TRUE(params_->needs_periodic_check());

  // Not started, the stored time past or absent: a minute ahead, the store untouched.
  EXPECT_TRUE(params_->prepare_next_run(false));
  EXPECT_GE(params_->NextUpdate(), now + 60);
  EXPECT_LE(params_->NextUpdate(), CurrentUnixTime() + 60);
  EXPECT_EQ(settings_.GetInt64(L"NextUpdate", 0), now - 10);
  // A future stored time is taken as it is.
  settings_.SetInt64(L"NextUpdate", now + 5000);
  EXPECT_TRUE(params_->prepare_next_run(false));
  EXPECT_EQ(params_->NextUpdate(), now + 5000);
  // A run starting: thirty days ahead until the run plans its own.
  EXPECT_TRUE(params_->prepare_next_run(true));
  EXPECT_GE(params_->NextUpdate(), now + 2592000);
  // "Wait interval" only when the wait changed: a started run's wait is exactly thirty days every time.
  plx::log::testing::calls().clear();
  params_->prepare_next_run(true);
  params_->prepare_next_run(true);
  EXPECT_EQ(logged("Wait interval 2592000"), 0u) << "already logged by the call before";
  params_->prepare_next_run(false);
  params_->prepare_next_run(true);
  EXPECT_EQ(logged("Wait interval 2592000"), 1u);
}

}  // namespace

namespace {

TEST_F(UpdateSchedule, TheScheduleRequestsReadAndAnswerAsTheBusCarriesThem) {
  EXPECT_EQ(plx::corvilsync::UpdateStatusAnswer(false, settings_).getMemberNames(),
            std::vector<std::string>{"updatedSinceInit"});
  settings_.SetInt64(L"LastUpdate", 1700000000);
  const Json::Value status = plx::corvilsync::UpdateStatusAnswer(true, settings_);
  EXPECT_EQ(status.getMemberNames(), (std::vector<std::string>{"lastUpdate", "updatedSinceInit"}));
  EXPECT_EQ(status["lastUpdate"].asInt64(), 1700000000);
  EXPECT_TRUE(status["updatedSinceInit"].asBool());

  struct row {
    const char* input;
    bool from_mervik, async_only;
    const char* error;  // the one error line, or null for none
  };
  const row rows[] = {
      {"null", false, false, nullptr},
      {R"({"fromMervik": true})", true, false, nullptr},
      {R"({"fromMervik": "x", "asyncOnly": true})", false, true, "RequestUpdate - wrong format of `fromMervik`"},
      {R"({"fromMervik": null, "asyncOnly": 1})", false, false, "RequestUpdate - wrong format of `asyncOnly`"},
      {R"([true])", false, false, nullptr},
  };
  for (const row& r : rows) {
    plx::log::testing::calls().clear();
    Json::Value input;
    std::string parse_errors;
    const std::string text = r.input;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &input, &parse_errors)) << r.input;
    const plx::corvilsync::UpdateRequest got = plx::corvilsync::ReadUpdateRequest(input);
    EXPECT_EQ(got.fromMervik, r.from_mervik) << r.input;
    EXPECT_EQ(got.asyncOnly, r.async_only) << r.input;
    std::size_t errors = 0;
    for (const auto& c : plx::log::testing::calls_snapshot()) errors += c.level == plx::log::level::error;
    EXPECT_EQ(errors, r.error ? 1u : 0u) << r.input;
    if (r.error) {
      EXPECT_EQ(logged(r.error), 1u) << r.input;
    }
  }
}

}  // namespace
