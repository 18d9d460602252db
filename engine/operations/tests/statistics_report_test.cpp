// The statistics report's lines and the reported runs of the statistics step: the order of the lines, the
// conditions of each (uninstall results, repo id, the one-shot markers, the free keys of Stats.ini), Stats.txt,
// and SendHttp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/helpers/file_content.h"
#include "base/ini/ini_values.h"
#include "base/log/tests/recording_logger.h"
#include "engine/operations/tests/operations_fixture.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

const std::wstring kStatsIni = std::wstring(testing::kSetup) + L"\\Stats.ini";
const std::wstring kStatsTxt = std::wstring(testing::kSetup) + L"\\Stats.txt";

using Lines = std::vector<std::wstring>;

class StatisticsReport : public testing::OperationsTest {
 protected:
  // A run of `operation` over an installed product whose program part went from build 1234 to 1240.
  void Run(int start_mode, int operation) {
    Start(start_mode, operation);
    state().product_installed = true;
    ini().product_id = L"plx.av.free";
    ini().guid = L"{0F0E0D0C-0B0A-0908-0706-050403020100}";
    PkgEngine& engine = process().CreatePkgEngine();
    PartInfo* program = engine.FindOrCreatePart(L"program");
    program->loaded_installed_version = (25u << 24) | (1u << 16) | 1234u;
    program->installed.version = (25u << 24) | (1u << 16) | 1240u;
  }
  Lines Build(std::int32_t expected = 0) {
    Lines lines;
    EXPECT_EQ(process().BuildStatisticsReport(lines), expected);
    return lines;
  }
  static std::wstring Value(const Lines& lines, const std::wstring& key) {
    for (const std::wstring& line : lines) {
      if (line.rfind(key + L"=", 0) == 0) return line.substr(key.size() + 1);
    }
    return L"(none)";
  }
  static std::size_t Index(const Lines& lines, const std::wstring& key) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(key + L"=", 0) == 0) return i;
    }
    return lines.size();
  }
  static bool Logged(const std::string& text) {
    for (const auto& call : log::testing::calls_snapshot()) {
      if (call.text.find(text) != std::string::npos || platform::to_utf8(call.wide).find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(StatisticsReport, TheLinesOfAProgramUpdateInTheirOrder) {
  Run(1, 10);
  ASSERT_TRUE(ini::write_string(std::wstring(testing::kSetup) + L"\\servers.def", L"servers", L"RepoId", L"r42"));
  const Lines lines = Build();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), L"statver=2.20");
  EXPECT_EQ(Value(lines, L"product"), L"plx.av.free");
  EXPECT_EQ(Value(lines, L"version"), L"25.1.1240");
  EXPECT_EQ(Value(lines, L"part.program"), L"1234,1240,1,1");  // the flag twice during a program update
  EXPECT_EQ(Value(lines, L"part.setup"), L"(none)");           // the engine has no setup part
  EXPECT_EQ(Value(lines, L"guid"), L"{0F0E0D0C-0B0A-0908-0706-050403020100}");
  EXPECT_EQ(Value(lines, L"repo_id"), L"r42");
  EXPECT_EQ(Value(lines, L"status"), L"00000000");
  EXPECT_EQ(Value(lines, L"firstInstall"), L"(none)");
  EXPECT_EQ(Value(lines, L"OfferEvent"), L"0");
  EXPECT_EQ(Value(lines, L"OnlineInstaller_status"), L"(none)");
  EXPECT_EQ(Value(lines, L"community"), L"1");
  EXPECT_EQ(Value(lines, L"silent"), L"0");
  // The order of the table: the run's lines, the settings, the machine.
  const std::vector<std::wstring> order = {L"statver", L"product", L"version", L"part.program", L"OfferEvent",
                                           L"passive_mode", L"repo_id", L"status", L"bytesOK", L"UpdatingTime",
                                           L"community", L"silent", L"CorvilConfigName", L"os", L"IsVirtual",
                                           L"HXB"};
  for (std::size_t i = 1; i < order.size(); ++i) {
    EXPECT_LT(Index(lines, order[i - 1]), Index(lines, order[i])) << platform::to_utf8(order[i]);
  }
  EXPECT_EQ(lines.back(), L"HXB=0");
}

TEST_F(StatisticsReport, TheConditionsOfSingleLines) {
  struct Row {
    const char* name;
    int operation;
    std::uint32_t status;
    const wchar_t* uninstall;
    const wchar_t* uninstall2;
  };
  const Row rows[] = {
      {"uninstall done", 6, 0, L"1", L"(none)"},
      {"uninstall cannot continue", 6, 0xA003, L"(none)", L"1"},
      {"uninstall failed otherwise", 6, 0xA104, L"(none)", L"(none)"},
      {"repair", 5, 0, L"(none)", L"(none)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Run(1, row.operation);
    process().set_error_code(row.status);
    const Lines lines = Build();
    EXPECT_EQ(Value(lines, L"Uninstall"), row.uninstall);
    EXPECT_EQ(Value(lines, L"Uninstall2"), row.uninstall2);
    EXPECT_EQ(Value(lines, L"status"), fmt::format(L"{:08x}", row.status));
    EXPECT_EQ(Value(lines, L"repo_id"), L"") << "no RepoId in servers.def";
  }
}

TEST_F(StatisticsReport, TheFreeKeysOfStatsIniComeLastAsStoredAndALongOneIsCut) {
  Run(1, 5);
  ASSERT_TRUE(ini::write_string(kStatsIni, L"iXUS", L"status", L"mine"));  // repeats a key of the report
  ASSERT_TRUE(ini::write_string(kStatsIni, L"iXUS", L"empty", L""));
  ASSERT_TRUE(ini::write_string(kStatsIni, L"iXUS", L"long", std::wstring(40000, L'x')));
  const Lines lines = Build();
  ASSERT_GE(lines.size(), 3u);
  const Lines tail(lines.end() - 3, lines.end());
  EXPECT_EQ(tail[0], L"empty=");
  EXPECT_EQ(tail[1].size(), 32767u);
  EXPECT_EQ(tail[1].substr(0, 6), L"long=x");
  EXPECT_EQ(tail[2], L"status=mine");
  EXPECT_EQ(Value(lines, L"status"), L"00000000");  // the report's own comes first
}

TEST_F(StatisticsReport, AFirstInstallationFromTheInstallerCarriesTheMarkersOnce) {
  Run(3, 2);
  process().pkg_engine()->GetPart(L"program")->loaded_installed_version = 0xFFFFFFFFu;
  process().pkg_engine()->GetPart(L"program")->latest.version = (25u << 24) | (1u << 16) | 1240u;
  const Lines lines = Build();
  EXPECT_EQ(Value(lines, L"firstInstall"), L"1");
  EXPECT_EQ(Value(lines, L"OfferEvent"), L"1");
  EXPECT_EQ(Value(lines, L"OnlineInstaller_status"), L"0");
  EXPECT_EQ(Value(lines, L"part.program"), L"-1,1240,0,0");
  EXPECT_EQ(Value(lines, L"version"), L"25.1.1240");  // the second record in an installer's start
  EXPECT_EQ(Value(lines, L"install_type"), L"express");

  process().WriteStatistics();
  EXPECT_EQ(ini::read_string(kStatsIni, L"Common", L"FirstInstall", L""), L"0");
  EXPECT_EQ(ini::read_string(kStatsIni, L"Common", L"OfferEvent", L""), L"0");
  EXPECT_EQ(ini::read_string(kStatsIni, L"Common", L"OnlineInstaller_status", L""), L"-1");
  // A later report of a maintenance run reads the reset markers and carries none of them.
  Start(1, 5);
  const Lines later = Build();
  EXPECT_EQ(Value(later, L"firstInstall"), L"(none)");
  EXPECT_EQ(Value(later, L"OfferEvent"), L"0");
  EXPECT_EQ(Value(later, L"OnlineInstaller_status"), L"(none)");
}

TEST_F(StatisticsReport, StatsTxtHoldsTheReportAndSendHttpZeroKeepsItHome) {
  for (const bool send : {true, false}) {
    SCOPED_TRACE(send ? "sent" : "SendHttp 0");
    Run(1, 5);
    ASSERT_TRUE(ini::write_string(std::wstring(testing::kSetup) + L"\\config.def", L"Mervik.Stats", L"SendHttp",
                                  send ? L"1" : L"0"));
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;  // the payload is logged at the lowest level
    EXPECT_EQ(process().WriteStatistics(), 0);
    log::testing::process_logger()->threshold = log::level::info;
    const std::vector<std::uint8_t> bytes = files::get_file_content(kStatsTxt);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    const std::wstring text = platform::from_utf16le(bytes.data() + 2, bytes.size() - 2);
    EXPECT_EQ(text.rfind(L"statver=2.20\n", 0), 0u);
    EXPECT_EQ(text.back(), L'\n');
    EXPECT_EQ(text.find(L'\r'), std::wstring::npos);
    EXPECT_TRUE(Logged("iXUS payload:"));
    // Without a servers.def the choice fails; the step logs it and goes on.
    EXPECT_EQ(Logged("Unable to send statistics with error 0x0000000D (Unable to load servers.def file!)!"), send);
    EXPECT_EQ(ini::read_string(kStatsIni, L"Common", L"FirstInstall", L""), L"0");
  }
}

TEST_F(StatisticsReport, WithoutAnInstalledProductTheReportGoesAndNothingIsWritten) {
  Run(1, 7);
  state().product_installed = false;
  log::testing::calls().clear();
  EXPECT_EQ(process().WriteStatistics(), 0);
  EXPECT_FALSE(files::file_exists(kStatsTxt));
  EXPECT_FALSE(files::file_exists(kStatsIni)) << "the defaults are read, not stored";
  EXPECT_TRUE(Logged("Unable to send statistics with error")) << "the report is still sent";

}

TEST_F(StatisticsReport, WithoutAProgramPartTheListIsEmptyAndStatsTxtHoldsTheMarkAlone) {
  Start(1, 5);
  state().product_installed = true;
  process().CreatePkgEngine();
  EXPECT_TRUE(Build(2).empty());
  EXPECT_EQ(process().WriteStatistics(), 2);
  EXPECT_EQ(files::get_file_content(kStatsTxt), (std::vector<std::uint8_t>{0xFF, 0xFE}));
}

}  // namespace
}  // namespace plx::mervik
