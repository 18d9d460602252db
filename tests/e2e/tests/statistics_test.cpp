// The statistics reports on the road: the release's servers.def names the update server's "/stats2" and
// "/stats10" as the statistics servers, which the server collects and decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "tests/e2e/road_fixture.h"

namespace plx::e2e {
namespace {

std::string Value(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& line : lines) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "<none>";
}

std::string Header(const std::vector<std::string>& headers, const std::string& name) {
  for (const std::string& header : headers) {
    if (header.size() > name.size() && header.compare(0, name.size() + 1, name + ":") == 0) {
      const std::size_t value = header.find_first_not_of(' ', name.size() + 1);
      return value == std::string::npos ? std::string() : header.substr(value);
    }
  }
  return "<none>";
}

// The Base64 of the MD5 of the body the lines were read from.
std::string ContentMd5(const std::vector<std::string>& lines) {
  std::string body;
  for (const std::string& line : lines) body += line + "\n";
  unsigned char digest[EVP_MAX_MD_SIZE] = {};
  unsigned int size = 0;
  EVP_Digest(body.data(), body.size(), digest, &size, EVP_md5(), nullptr);
  unsigned char text[64] = {};
  const int length = EVP_EncodeBlock(text, digest, static_cast<int>(size));
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

TEST_F(Road, TheSilentInstallationPostsItsEventReportsToTheEventServer) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(Install(), 0u) << EngineLog();
  EXPECT_EQ(Requests(), std::vector<std::string>{}) << "the reports are no downloads";

  std::vector<std::string> events;
  for (const StatisticsReport& report : StatisticsReports()) {
    if (report.path != "/stats10") continue;
    SCOPED_TRACE(Value(report.lines, "event"));
    events.push_back(Value(report.lines, "event"));
    EXPECT_EQ(Value(report.lines, "statver"), "2.30");
    EXPECT_EQ(Value(report.lines, "operation"), "2");
    EXPECT_EQ(Value(report.lines, "os"), "win,10,0,2,19045,0,AMD64");
    const std::string midex = Value(report.lines, "midex");
    EXPECT_EQ(midex.size(), 64u) << midex;
    EXPECT_EQ(midex.find_first_not_of("0123456789abcdef"), std::string::npos) << midex;
    EXPECT_NE(Value(report.lines, "stat_session"), "<none>");
    EXPECT_NE(Value(report.lines, "MervikVersion"), "<none>");
    ASSERT_FALSE(report.lines.empty());
    EXPECT_EQ(report.lines.back().rfind("statsSendTime=", 0), 0u);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i + 1 < report.lines.size(); ++i) {
      keys.push_back(report.lines[i].substr(0, report.lines[i].find('=')));
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "keys in code-unit order";
    EXPECT_EQ(Header(report.headers, "Content-MD5"), ContentMd5(report.lines));
    EXPECT_EQ(Header(report.headers, "Content-Type"), "ixus4/stats");
    EXPECT_EQ(Header(report.headers, "Expect"), "<none>") << "no 100-continue";
  }
  EXPECT_NE(std::find(events.begin(), events.end(), "install_progress_start"), events.end()) << EngineLog();
  EXPECT_EQ(EngineLog().find("not sent with error"), std::string::npos) << EngineLog();
  EXPECT_EQ(EngineLog().find("Unable to send statistics"), std::string::npos) << EngineLog();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An INI file's text; a UTF-16LE one (byte-order mark FF FE) as its ASCII characters.
std::string IniText(const std::filesystem::path& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.rfind("\xFF\xFE", 0) != 0) return bytes;
  std::string narrow;
  for (std::size_t i = 2; i < bytes.size(); i += 2) narrow += bytes[i];
  return narrow;
}

// The installation ends with its statistics report: posted to "/stats2", written to Stats.txt, and the
// one-shot markers of Stats.ini reset after it.
TEST_F(Road, TheSilentInstallationPostsItsStatisticsReport) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(Install(), 0u) << EngineLog();
  std::vector<StatisticsReport> reports;
  for (const StatisticsReport& report : StatisticsReports()) {
    if (report.path == "/stats2") reports.push_back(report);
  }
  ASSERT_EQ(reports.size(), 1u) << EngineLog();
  const std::vector<std::string>& lines = reports[0].lines;
  EXPECT_EQ(Value(lines, "statver"), "2.20");
  EXPECT_NE(Value(lines, "product"), "<none>");
  EXPECT_NE(Value(lines, "version"), "<none>");
  const std::string program = Value(lines, "part.program");
  EXPECT_EQ(program.substr(program.size() - 4), ",0,0") << program;
  for (const auto& [key, value] :
       {std::pair{"firstInstall", "1"}, std::pair{"OfferEvent", "1"}, std::pair{"OnlineInstaller_status", "0"},
        std::pair{"lang", "0409"}, std::pair{"install_type", "express"}, std::pair{"passive_mode", "0"},
        std::pair{"repo_id", ""}, std::pair{"status", "00000000"}, std::pair{"os", "win,10,0,2,19045,0,AMD64"},
        std::pair{"IsVirtual", "0"}, std::pair{"HXB", "0"}, std::pair{"operation", "2"}}) {
    EXPECT_EQ(Value(lines, key), value) << key;
  }
  for (const char* key : {"bytesOK", "tspanOK", "bytes", "tspan", "UpdatingTime", "community", "silent", "mid",
                          "ScAvDoradReg", "GChBrand"}) {
    EXPECT_NE(Value(lines, key), "<none>") << key;
  }
  const std::string midex = Value(lines, "midex");
  EXPECT_EQ(midex.size(), 64u);
  EXPECT_EQ(midex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << "the report's own, upper case";
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("statsSendTime=", 0), 0u);
  EXPECT_EQ(Header(reports[0].headers, "Content-MD5"), ContentMd5(lines));
  EXPECT_EQ(Header(reports[0].headers, "Content-Type"), "ixus4/stats");

  const std::filesystem::path setup = machine().host_c("Program Files/Dorad Software/Dorad/setup");
  const std::string text = ReadFile(setup / "Stats.txt");
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(text.substr(2, 26), std::string("s\0t\0a\0t\0v\0e\0r\0=\0" "2\0.\0" "2\0" "0\0\n\0", 26));
  EXPECT_EQ(text.find(std::string("\r\0", 2)), std::string::npos);
  const std::string stats = IniText(setup / "Stats.ini");
  for (const char* line : {"FirstInstall=0", "OfferEvent=0", "OnlineInstaller_status=-1"}) {
    EXPECT_NE(stats.find(line), std::string::npos) << line << "\n" << stats;
  }
  EXPECT_EQ(EngineLog().find("Unable to send statistics"), std::string::npos) << EngineLog();
}

// The program update reports the old and the new build; the uninstallation reports both of its exits.
class StatisticsRoad : public Road {
 protected:
  // The lines of the "/stats2" reports from the `first`-th report the server got on.
  std::vector<std::vector<std::string>> StatsReportsSince(std::size_t first) const {
    const std::vector<StatisticsReport> all = StatisticsReports();
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = first; i < all.size(); ++i) {
      if (all[i].path == "/stats2") out.push_back(all[i].lines);
    }
    return out;
  }
};

TEST_F(StatisticsRoad, TheUpdateAndTheUninstallationReportTheirRuns) {
  InstallVersionOne();
  std::size_t seen = StatisticsReports().size();
  ASSERT_EQ(Run(L"/instop:update_program", true), 0u) << EngineLog();
  const auto updated = StatsReportsSince(seen);
  ASSERT_EQ(updated.size(), 1u) << EngineLog();
  const std::string program = Value(updated[0], "part.program");
  EXPECT_EQ(program.substr(program.size() - 4), ",1,1") << program;
  const std::string builds = program.substr(0, program.size() - 4);
  const std::string from = builds.substr(0, builds.find(','));
  const std::string to = builds.substr(builds.find(',') + 1);
  EXPECT_NE(from, to) << program;
  EXPECT_EQ(Value(updated[0], "firstInstall"), "<none>");
  EXPECT_EQ(Value(updated[0], "operation"), "10");

  seen = StatisticsReports().size();
  ASSERT_EQ(Uninstall(), 0u) << EngineLog();
  const auto removed = StatsReportsSince(seen);
  std::vector<std::string> marks;
  for (const auto& lines : removed) {
    marks.push_back(Value(lines, "Uninstall") + "/" + Value(lines, "Uninstall2"));
  }
  EXPECT_NE(std::find(marks.begin(), marks.end(), "<none>/1"), marks.end()) << EngineLog();
  EXPECT_NE(std::find(marks.begin(), marks.end(), "1/<none>"), marks.end()) << EngineLog();
}

// Killed at changes of the statistics step's saves of Stats.ini (its ".tmp" copy and the move over it),
// then restarted: Stats.ini is whole, the old file or the new one, and the next run's step completes.
TEST_F(StatisticsRoad, AKilledSaveOfStatsIniLeavesTheOldOrTheNewFile) {
  InstallVersionOne();
  const std::filesystem::path installed = SaveMachine();
  const std::filesystem::path log = Work() / "stats-changes.log";
  ASSERT_EQ(Run(L"/instop:update_program", true, {"DORAD_CHANGE_LOG=" + log.string()}), 0u) << EngineLog();
  std::vector<unsigned> saves;
  {
    std::ifstream in(log);
    std::string line;
    for (unsigned n = 1; std::getline(in, line); ++n) {
      if (line.find("Stats.ini.tmp") != std::string::npos) saves.push_back(n);
    }
  }
  ASSERT_FALSE(saves.empty()) << ReadFile(log);
  // The first, a middle and the last of them (the last is the move over Stats.ini): a bounded run time.
  const std::set<unsigned> kills{saves.front(), saves[saves.size() / 2], saves.back()};
  for (const unsigned k : kills) {
    SCOPED_TRACE("killed before change " + std::to_string(k));
    ASSERT_NO_FATAL_FAILURE(NewMachineFrom(installed));
    const std::filesystem::path file = machine().host_c("Program Files/Dorad Software/Dorad/setup/Stats.ini");
    const std::string before = IniText(file);
    EXPECT_NE(Run(L"/instop:update_program", true, {"DORAD_CRASH_AT=" + std::to_string(k)}), 0u);
    ASSERT_TRUE(Restart());
    const std::string after = IniText(file);
    // The old file, or a new one that lost none of the old one's sections and ends with its last line.
    bool whole_new = !after.empty() && after.back() == '\n';
    for (std::size_t at = before.find('['); at != std::string::npos; at = before.find('[', at + 1)) {
      const std::string header = before.substr(at, before.find(']', at) - at + 1);
      if (after.find(header) == std::string::npos) whole_new = false;
    }
    EXPECT_TRUE(after == before || whole_new) << "torn:\n" << after << "\nwas:\n" << before;
    ASSERT_EQ(Run(L"/instop:update_program", true), 0u) << EngineLog();
    EXPECT_NE(IniText(file).find("[Components]"), std::string::npos);
    EXPECT_NE(IniText(file).find("FirstInstall=0"), std::string::npos) << "the next run's step completed";
  }
}

}  // namespace
}  // namespace plx::e2e
