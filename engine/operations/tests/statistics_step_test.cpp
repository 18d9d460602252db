// The statistics step's writes to Stats.ini, read back from the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/helpers/file_content.h"
#include "base/ini/ini_file.h"
#include "base/ini/ini_values.h"
#include "base/log/tests/recording_logger.h"
#include "engine/operations/tests/operations_fixture.h"
#include "net/download/dld_wrapper.h"
#include "platform/windows.h"
#include "telemetry/stats/network_counters.h"
#include "engine/definitions/product_definition.h"
#include "engine/process/groups/group_maps.h"
#include "platform/base/wide.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

const std::wstring kStatsIni = std::wstring(testing::kSetup) + L"\\Stats.ini";

class StatisticsStep : public testing::OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    Start(1, 10);
    state().product_installed = true;
  }
  downloader::DldWrapper::Statistics& counters() { return process().download_wrapper()->statistics; }
  // A run that downloaded `files` files of `bytes` bytes each, all successfully.
  void Downloaded(std::uint64_t files, std::uint64_t bytes) {
    counters() = {};
    counters().files = counters().filesOK = files;
    counters().bytes = counters().bytesOK = files * bytes;
  }
  static std::wstring Value(const wchar_t* section, const wchar_t* key) {
    return ini::read_string(kStatsIni, section, key, L"<none>");
  }
  static std::string Text() {
    const std::vector<std::uint8_t> bytes = files::get_file_content(kStatsIni);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(StatisticsStep, TheNetworkCountersAddUpOverRunsAndARunThatCannotContinueLeavesThem) {
  ASSERT_TRUE(ini::write_string(kStatsIni, L"Network", L"filesOK", L"5"));
  ASSERT_TRUE(ini::write_string(kStatsIni, L"Network", L"TriedServers", L"7"));
  // Past 4 GiB: the sum is stored whole, never wrapped or negative.
  ASSERT_TRUE(ini::write_string(kStatsIni, L"Network", L"bytes", L"4000000000"));
  for (int run = 0; run < 2; ++run) {
    Downloaded(3, 100000000);
    process().WriteStatistics();
  }
  EXPECT_EQ(Value(L"Network", L"filesOK"), L"11");
  EXPECT_EQ(Value(L"Network", L"files"), L"6");
  EXPECT_EQ(Value(L"Network", L"bytes"), L"4600000000");
  EXPECT_EQ(Value(L"Network", L"TriedServers"), L"7");
  EXPECT_EQ(Value(L"Network", L"SubmitTime"), L"0");
  EXPECT_EQ(counters().bytes, 4600000000u) << "the run's counters hold the sums the report shows";

  const std::string before = Text();
  Downloaded(3, 10);
  process().set_error_code(0xA003);
  process().WriteStatistics();
  EXPECT_EQ(Text(), before);
}

TEST_F(StatisticsStep, WithoutAnInstalledProductNothingIsWritten) {
  state().product_installed = false;
  Downloaded(3, 10);
  process().WriteStatistics();
  EXPECT_FALSE(files::file_exists(kStatsIni));
}

TEST_F(StatisticsStep, ASuccessfulSetupUpdateStoresItsStage) {
  struct Case {
    int operation;
    std::uint32_t status;
    const wchar_t* tupdt;
  };
  const Case cases[] = {{8, 0, L"65000"}, {19, 0, L"65000"}, {8, 0xA109, L"<none>"}, {10, 0, L"<none>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    DeleteFileW(kStatsIni.c_str());
    state().operation = c.operation;
    process().set_error_code(c.status);
    Downloaded(4, 1000);
    counters().tspan = 20000;
    counters().updateStart = 1000;
    counters().updateEnd = 66000;
    process().WriteStatistics();
    EXPECT_EQ(Value(L"Setup", L"tupdt"), c.tupdt);
    EXPECT_EQ(Value(L"Setup", L"files"), c.tupdt == std::wstring(L"<none>") ? L"<none>" : L"4");
  }
}

TEST_F(StatisticsStep, TheDownloadTimeKeepsItsHoursAsMinutes) {
  const struct {
    std::uint64_t ms;
    const wchar_t* text;
  } cases[] = {{0, L"0 s"}, {59999, L"59 s"}, {60000, L"1:00"}, {3725000, L"62:05"}, {3600000, L"60:00"}};
  for (const auto& c : cases) EXPECT_EQ(stats::FormatDownloadTime(c.ms), c.text) << c.ms;
  Downloaded(2, 1024);
  counters().tspan = 3724000;  // the log adds a second
  log::testing::calls().clear();
  process().WriteStatistics();
  bool logged = false;
  for (const auto& call : log::testing::calls_snapshot()) logged = logged || call.wide == L"Download time: 62:05";
  EXPECT_TRUE(logged);
}

TEST_F(StatisticsStep, AReportedRunResetsTheOneShotMarkersAndKeepsTheLastUrls) {
  ASSERT_TRUE(ini::write_string(kStatsIni, L"Common", L"FirstInstall", L"1"));
  ASSERT_TRUE(ini::write_string(kStatsIni, L"Common", L"OnlineInstaller_status", L"1"));
  ASSERT_TRUE(ini::write_string(kStatsIni, L"Common", L"OfferEvent", L"1"));
  auto chosen = std::make_shared<downloader::ChosenUrl>();
  chosen->url = L"http://upd.dorad.test/pgm";
  counters().lastServers[L"program"] = chosen;
  process().WriteStatistics();
  EXPECT_EQ(Value(L"Common", L"FirstInstall"), L"0");
  EXPECT_EQ(Value(L"Common", L"OnlineInstaller_status"), L"-1");
  EXPECT_EQ(Value(L"Common", L"OfferEvent"), L"1") << "no report read an offer event in this process";
  EXPECT_EQ(Value(L"Urls", L"LastPgmUrl"), L"http://upd.dorad.test/pgm");
  EXPECT_EQ(Value(L"Urls", L"LastVpsUrl"), L"<none>");

  // The setup update is not reported: its markers stay.
  ASSERT_TRUE(ini::write_string(kStatsIni, L"Common", L"FirstInstall", L"1"));
  state().operation = 8;
  process().WriteStatistics();
  EXPECT_EQ(Value(L"Common", L"FirstInstall"), L"1");
}

// The program part's groups "qis_cmp_a" (selected now) and "qis_cmp_b" (installed at the start).
void UseProgramGroups(MervikProcess& process) {
  auto definitions = std::make_unique<GroupDefinitions>();
  for (const wchar_t* group : {L"qis_cmp_a", L"qis_cmp_b", L"qis_cmp_c"}) {
    definitions->partGroups[L"program"][group].name = group;
  }
  process.SetGroupDefinitions(std::move(definitions));
  MervikState& state = process.state();
  PartMap(state.selected_groups, L"program").Set(L"qis_cmp_a", 1);
  PartMap(state.initial_selected_groups, L"program").Set(L"qis_cmp_b", 1);
}

TEST_F(StatisticsStep, TheComponentsListTheChosenAndInstalledGroupsAndTheCleanupComponentOfTheEdition) {
  struct Case {
    const char* name;
    int operation;
    int edition;
    bool cleanup_excluded;
    bool harbx_excluded;
    std::vector<std::wstring> keys;  // of "Components", in name order
  };
  const Case cases[] = {
      {"install, edition 12", 2, 12, false, false, {L"qis_cmp_a", L"qis_cmp_b", L"qis_cmp_harbx", L"qis_cmp_morsk"}},
      {"change, edition 5", 3, 5, false, true, {L"qis_cmp_a", L"qis_cmp_b", L"qis_cmp_cleanup"}},
      {"program update, cleanup excluded", 10, 5, true, false,
       {L"qis_cmp_a", L"qis_cmp_b", L"qis_cmp_harbx", L"qis_cmp_morsk"}},
      {"repair keeps the cleanup keys", 5, 12, false, false, {L"qis_cmp_a", L"qis_cmp_b", L"qis_cmp_harbx", L"qis_old"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ini::write_string(kStatsIni, L"Components", L"qis_cmp_c", L"2"));  // neither chosen nor installed
    ASSERT_TRUE(ini::write_string(kStatsIni, L"Components", L"qis_old", L"5"));
    ASSERT_TRUE(ini::write_string(kStatsIni, L"Components", L"qis_cmp_morsk", L"2"));
    if (c.operation == 5) {
      ASSERT_TRUE(WritePrivateProfileStringW(L"Components", L"qis_cmp_morsk", nullptr, kStatsIni.c_str()));
    } else {
      ASSERT_TRUE(WritePrivateProfileStringW(L"Components", L"qis_old", nullptr, kStatsIni.c_str()));
    }
    UseProgramGroups(process());
    state().operation = c.operation;
    state().edition = c.edition;
    state().disabled_groups.clear();
    if (c.cleanup_excluded) PartMap(state().disabled_groups, L"program").Set(L"qis_cmp_cleanup", 1);
    if (c.harbx_excluded) PartMap(state().disabled_groups, L"program").Set(L"qis_cmp_harbx", 1);
    process().WriteStatistics();
    ini::ini_file file;
    ASSERT_TRUE(file.load(kStatsIni));
    std::vector<std::wstring> keys;
    for (const auto& [key, value] : file.find_section(L"Components").keys()) {
      keys.push_back(key);
      if (key != L"qis_old") {
        EXPECT_EQ(value, L"2") << platform::to_utf8(key);
      }
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(files::file_exists(kStatsIni + L".tmp"));
  }
}

TEST_F(StatisticsStep, EveryStepGivesABlacklistedGroupANewTime) {
  UseProgramGroups(process());
  state().auto_deployment_blacklist_additions = {L"qis_gen_x"};
  ASSERT_TRUE(ini::write_string(kStatsIni, L"AutoDeploymentBlackList", L"qis_gen_x", L"12"));
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  process().WriteStatistics();
  const std::int64_t stored = ini::read_int64(kStatsIni, L"AutoDeploymentBlackList", L"qis_gen_x");
  EXPECT_GE(stored, before);
  EXPECT_LE(stored, static_cast<std::int64_t>(std::time(nullptr)));
  // The uninstallation writes no components.
  ASSERT_TRUE(ini::write_string(kStatsIni, L"AutoDeploymentBlackList", L"qis_gen_x", L"12"));
  state().operation = 6;
  process().WriteStatistics();
  EXPECT_EQ(Value(L"AutoDeploymentBlackList", L"qis_gen_x"), L"12");
}

TEST_F(StatisticsStep, AFileThatCannotBeLoadedKeepsItsComponents) {
  UseProgramGroups(process());
  ASSERT_TRUE(ini::write_string(kStatsIni, L"Components", L"qis_cmp_c", L"2"));
  state().auto_deployment_blacklist_additions = {L"qis_gen_x"};
  process().set_error_code(0xA003);  // no counters: one wait for the held file less
  const HANDLE held = CreateFileW(kStatsIni.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  process().WriteStatistics();
  CloseHandle(held);
  EXPECT_EQ(Value(L"Components", L"qis_cmp_c"), L"2");
  EXPECT_EQ(Value(L"AutoDeploymentBlackList", L"qis_gen_x"), L"<none>");
  // Once it can be read, the step writes it.
  process().WriteStatistics();
  EXPECT_EQ(Value(L"Components", L"qis_cmp_c"), L"<none>");
  EXPECT_NE(Value(L"AutoDeploymentBlackList", L"qis_gen_x"), L"<none>");
}

// Which parts' records a run stores: what changed, or what a repair repaired.
TEST_F(StatisticsStep, ThePartsActionRecordsKeepWhatARunChanged) {
  struct Case {
    const char* name;
    int operation;
    std::int32_t program_to;  // the program's version after the run (it was 0x19030001)
    std::int32_t setup_to;    // the setup's (it was 100)
    std::vector<std::wstring> stored;
  };
  const Case cases[] = {
      {"program update", 10, 0x19040002, 100, {L"program"}},
      {"nothing changed", 10, 0x19030001, 100, {}},
      {"repair", 5, 0x19030001, 100, {L"program", L"vps"}},
      {"setup repair", 4, 0x19030001, 100, {L"setup"}},
      {"setup update", 8, 0x19030001, 101, {L"setup"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(kStatsIni.c_str());
    state().ParseCommandLine(L"mervik.exe /instop:update_program /silent");
    state().operation = c.operation;
    state().edition = -1;
    ini().edition = 1;
    ini().real_edition = -1;
    ini().new_edition = -1;
    ini().parts.clear();
    state().part_records.clear();
    const struct {
      const wchar_t* part;
      std::uint32_t from;
      std::int32_t to;
    } parts[] = {{L"program", 0x19030001, c.program_to}, {L"setup", 100, c.setup_to}, {L"vps", 7, 7}};
    for (const auto& p : parts) {
      ini().parts[p.part].current.version = p.to;
      PartTimeRecord& record = state().part_records[p.part];
      record.time = 1700000000;
      record.version = p.from;
      if (std::wstring(p.part) != L"vps") record.edition = 1;
    }
    process().set_error_code(0);
    process().WriteStatistics();
    ini::ini_file file;
    file.load(kStatsIni);
    std::vector<std::wstring> stored;
    for (const auto& [name, section] : file.find_section(L"Actions").sections()) stored.push_back(name);
    EXPECT_EQ(stored, c.stored);
    for (const std::wstring& part : stored) {
      const ini::ini_section& record = file.find_section(L"Actions." + part + L".1700000000");
      const auto& p = *std::find_if(std::begin(parts), std::end(parts),
                                    [&](const auto& row) { return part == row.part; });
      EXPECT_EQ(record.get_int64(L"ver_from", 0), static_cast<std::int32_t>(p.from));
      EXPECT_EQ(record.get_int64(L"ver_to", 0), p.to);
      EXPECT_EQ(record.get_string(L"cmdline", L""), L"/instop:update_program /silent");
      if (part != L"vps") {
        EXPECT_EQ(record.get_int64(L"edition_to", 0), 1);
      }
      EXPECT_GT(record.get_int64(L"applied", 0), 0);
    }
  }
}

}  // namespace
}  // namespace plx::mervik
