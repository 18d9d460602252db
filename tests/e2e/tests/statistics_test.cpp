// The statistics reports on the road: the release's servers.def names the update server's "/stats2" and
// "/stats10" as the statistics servers, which the server collects and decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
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

// The keys of the section `name` of an INI text.
std::map<std::string, std::string> Section(const std::string& text, const std::string& name) {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inside = line == "[" + name + "]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (inside && equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

// The names of the sections that start with `prefix`.
std::vector<std::string> SectionsStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> names;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("[" + prefix, 0) == 0 && line.back() == ']') names.push_back(line.substr(1, line.size() - 2));
  }
  return names;
}

// The value of a key, "<none>" without it.
std::string Key(const std::map<std::string, std::string>& keys, const std::string& key) {
  const auto found = keys.find(key);
  return found == keys.end() ? "<none>" : found->second;
}

std::uint64_t Number(const std::map<std::string, std::string>& keys, const std::string& key) {
  const auto found = keys.find(key);
  if (found == keys.end()) {
    ADD_FAILURE() << "no " << key;
    return 0;
  }
  return std::stoull(found->second);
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

  // The run's counters: its files came in the container, so the server served none and every counter is 0,
  // as the report says.
  EXPECT_EQ(Requests(), std::vector<std::string>{});
  const std::map<std::string, std::string> network = Section(stats, "Network");
  EXPECT_EQ(network.size(), 17u) << stats;
  for (const auto& [key, value] : network) EXPECT_EQ(value, "0") << key;
  for (const char* key : {"bytesOK", "bytes", "tspanOK", "tspan"}) EXPECT_EQ(Value(lines, key), "0") << key;

  // The components: every group setup.ini holds as installed, none it holds as left out, and the edition's
  // cleanup component and the browser component.
  const std::string setup_ini = IniText(setup / "setup.ini");
  std::map<std::string, std::string> expected{{"qis_cmp_harbx", "2"}, {"qis_cmp_morsk", "2"}};
  for (const char* part : {"program", "setup", "vps", "vusk2"}) {
    for (const auto& [group, installed] : Section(setup_ini, std::string("parts.") + part + ".groups")) {
      if (installed == "1") expected[group] = "2";
    }
  }
  EXPECT_GT(expected.size(), 4u) << setup_ini;
  EXPECT_EQ(Section(stats, "Components"), expected) << stats;

  // One action record each of the program and the setup part: from nothing to the installed version, with
  // the run's command line and result.
  const std::map<std::string, std::string> current = Section(setup_ini, "product.parts.current");
  for (const char* part : {"program", "setup"}) {
    SCOPED_TRACE(part);
    const std::vector<std::string> records = SectionsStartingWith(stats, std::string("Actions.") + part + ".");
    ASSERT_EQ(records.size(), 1u) << stats;
    const std::map<std::string, std::string> record = Section(stats, records[0]);
    const std::string installed = Key(current, part);
    const std::size_t comma = installed.find(',');
    ASSERT_NE(comma, std::string::npos) << setup_ini;
    EXPECT_EQ(Key(record, "ver_from"), "0");
    EXPECT_EQ(Key(record, "ver_to"),
              installed.substr(comma + 1, installed.find(',', comma + 1) - comma - 1));
    EXPECT_EQ(Key(record, "status"), "0");
    EXPECT_EQ(Key(record, "edition_to"), "1");
    EXPECT_EQ(Key(record, "cmdline"), "/sfx /silent /sfxstorage:C:\\Sfx /prod:qis /edition:1");
    EXPECT_NE(Number(record, "applied"), 0u);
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

// Each run adds its download counters to those of the runs before it in Stats.ini, and its report shows the
// sums: "files" grows by the requests the update server counted, "filesOK" by the files it served.
TEST_F(StatisticsRoad, TheNetworkCountersAreTheSumsOfTheRuns) {
  InstallVersionOne();
  const std::filesystem::path file = machine().host_c("Program Files/Dorad Software/Dorad/setup/Stats.ini");
  Requests();  // the installation's
  std::map<std::string, std::string> before = Section(IniText(file), "Network");
  ASSERT_EQ(before.size(), 17u) << IniText(file);
  for (const char* run : {"the update to version 2", "an update that finds nothing new"}) {
    SCOPED_TRACE(run);
    const std::size_t seen = StatisticsReports().size();
    ASSERT_EQ(Run(L"/instop:update_program", true), 0u) << EngineLog();
    std::size_t gets = 0;
    std::set<std::string> served;
    for (const std::string& request : Requests()) {
      if (request.rfind("GET ", 0) != 0) continue;
      ++gets;
      served.insert(request);
    }
    ASSERT_GT(gets, 0u);
    const std::map<std::string, std::string> after = Section(IniText(file), "Network");
    EXPECT_EQ(Number(after, "files"), Number(before, "files") + gets);
    EXPECT_EQ(Number(after, "filesOK"), Number(before, "filesOK") + served.size());
    EXPECT_GT(Number(after, "bytesOK"), Number(before, "bytesOK"));
    for (const auto& [key, value] : before) EXPECT_GE(Number(after, key), Number(before, key)) << key;
    const auto reports = StatsReportsSince(seen);
    ASSERT_EQ(reports.size(), 1u) << EngineLog();
    for (const char* key : {"bytes", "bytesOK"}) EXPECT_EQ(Value(reports[0], key), Key(after, key)) << key;
    EXPECT_EQ(Value(reports[0], "tspan"), std::to_string(Number(after, "tspan") / 1000)) << "in seconds";
    before = after;
  }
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
