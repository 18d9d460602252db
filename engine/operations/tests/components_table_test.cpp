// The result table of an update, compared whole with its expected markup, over the engine's English setup
// strings: the part rows and the error row, the durations, the downloads with a setup stage taken over from
// Stats.ini, and the server rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ini/ini_values.h"
#include "engine/gui/gui_wizard.h"
#include "engine/operations/tests/operations_fixture.h"
#include "net/download/dld_wrapper.h"
#include "platform/windows.h"

namespace plx::mervik {
namespace {

const std::wstring kStatsIni = std::wstring(testing::kSetup) + L"\\Stats.ini";
constexpr std::uint32_t kNone = 0xFFFFFFFF;

struct Versions {
  std::uint32_t before = kNone;  // installed when the run began
  std::uint32_t now = kNone;     // the part's first record after the update
};

struct Server {
  const wchar_t* part;
  const wchar_t* url;
  std::vector<std::uint8_t> address;
};

struct Case {
  const char* name;
  int operation;
  std::uint32_t status;
  std::vector<std::pair<const wchar_t*, Versions>> parts;
  std::uint64_t start = 0, end = 0, tspan = 0, files = 0, bytes = 0;
  std::vector<Server> servers;
  std::wstring rows;  // between "<table #upd_components>\r\n" and "</table>"
};

class ComponentsTable : public testing::OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    // The strings come from the test program's resources: the engine's string table.
    ASSERT_NE(GuiWizard::Acquire(GetModuleHandleW(nullptr), &storage()), nullptr);
  }
  void TearDown() override {
    GuiWizard::Release();
    OperationsTest::TearDown();
  }

  // A new process for the next case; the host is the string source of its storage's progress hub.
  void NextRun() {
    GuiWizard::Release();
    NewProcess();
    ASSERT_NE(GuiWizard::Acquire(GetModuleHandleW(nullptr), &storage()), nullptr);
  }

  downloader::DldWrapper::Statistics& counters() { return process().download_wrapper()->statistics; }

  // The process as the case's run leaves it.
  void Prepare(const Case& c) {
    state().operation = c.operation;
    PkgEngine& engine = process().pkg_engine() ? *process().pkg_engine() : process().CreatePkgEngine();
    for (const auto& [name, versions] : c.parts) {
      PartInfo* part = engine.FindOrCreatePart(name);
      part->loaded_installed_version = versions.before;
      part->installed.version = versions.now;
    }
    counters() = {};
    counters().updateStart = c.start;
    counters().updateEnd = c.end;
    counters().tspan = c.tspan;
    counters().files = c.files;
    counters().bytes = c.bytes;
    for (const Server& s : c.servers) {
      auto chosen = std::make_shared<downloader::ChosenUrl>();
      chosen->url = s.url;
      chosen->address = downloader::IpAddress(s.address);
      counters().lastServers[s.part] = chosen;
    }
  }

  static std::wstring Table(const std::wstring& rows) { return L"<table #upd_components>\r\n" + rows + L"</table>"; }
  static std::wstring Setup(const wchar_t* key) { return ini::read_string(kStatsIni, L"Setup", key, L"<none>"); }
};

TEST_F(ComponentsTable, TheMarkupOfEachKindOfRun) {
  const std::vector<std::uint8_t> v4 = {192, 0, 2, 7};
  const std::vector<std::uint8_t> v6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const Case cases[] = {
      {"definitions updated", 7, 0, {{L"vps", {0x23010702, 0x23010803}}}, 1000, 6000, 2000, 2, 3072,
       {{L"vps", L"https://upd.dorad.test/vps", v4}},
       L"<tr><td>Engine and definitions: </td><td>Updated  (previous version: 230107-2, updated version: "
       L"230108-3)</td></tr>"
       L"<tr><td>Total time: </td><td>5 s</td></tr>"
       L"<tr><td>Download time: </td><td>3 s</td></tr>"
       L"<tr><td>Downloaded files: </td><td>2 (3.00 KB)</td></tr>"
       L"<tr><td>Server:</td><td>https://upd.dorad.test/vps [192.0.2.7]</td></tr>"},
      {"definitions installed for the first time", 7, 0, {{L"vps", {kNone, 0x23010803}}}, 0, 0, 0, 0, 0, {},
       L"<tr><td>Engine and definitions: </td><td>Updated  (current version 230108-3)</td></tr>"
       L"<tr><td>Download time: </td><td>1 s</td></tr>"
       L"<tr><td>Downloaded files: </td><td>0 (0.00 KB)</td></tr>"},
      {"a program update with nothing to update", 10, 0xA005,
       {{L"program", {0x190307D0, 0x190307D0}}, {L"vps", {0x1700, 0x1700}}}, 0, 0, 0, 1, 1264128,
       {{L"vps", L"https://upd.dorad.test/vps", v6}, {L"program", L"https://upd.dorad.test/program", {}}},
       L"<tr><td>Program: </td><td>Already up to date  (current version 25.3.2000)</td></tr>"
       L"<tr><td>Download time: </td><td>1 s</td></tr>"
       L"<tr><td>Downloaded files: </td><td>1 (1,234.50 KB)</td></tr>"
       L"<tr><td>Server:</td><td>https://upd.dorad.test/vps [2001:db8::1]</td></tr>"
       L"<tr><td>Server:</td><td>https://upd.dorad.test/program [-]</td></tr>"},
      {"the setup and definitions update shows the program and no servers", 19, 0,
       {{L"program", {0x190307D0, 0x190307D1}}, {L"vps", {0x1700, 0x1800}}}, 0, 0, 0, 0, 0,
       {{L"vps", L"https://upd.dorad.test/vps", v4}},
       L"<tr><td>Program: </td><td>Updated  (previous version: 25.3.2000, updated version: 25.3.2001)</td></tr>"
       L"<tr><td>Download time: </td><td>1 s</td></tr>"
       L"<tr><td>Downloaded files: </td><td>0 (0.00 KB)</td></tr>"},
      {"an error is shown over the updated part", 7, 0xA109, {{L"vps", {0x23010702, 0x23010803}}}, 0, 0, 0, 0, 0, {},
       L"<tr><td>Last encountered error: </td><td>Error: HTTP server returned error  </td></tr>"
       L"<tr><td>Download time: </td><td>1 s</td></tr>"
       L"<tr><td>Downloaded files: </td><td>0 (0.00 KB)</td></tr>"},
      {"a code without a text of its own", 10, 0xA104, {{L"program", {0x190307D0, 0x190307D0}}}, 0, 0, 0, 0, 0, {},
       L"<tr><td>Last encountered error: </td><td>Unknown error</td></tr>"
       L"<tr><td>Download time: </td><td>1 s</td></tr>"
       L"<tr><td>Downloaded files: </td><td>0 (0.00 KB)</td></tr>"},
      {"an hour and more keeps its hours as minutes", 8, 0, {}, 5000, 5000 + 3725000, 59000, 0, 0, {},
       L"<tr><td>Total time: </td><td>62:05</td></tr>"
       L"<tr><td>Download time: </td><td>1:00</td></tr>"
       L"<tr><td>Downloaded files: </td><td>0 (0.00 KB)</td></tr>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(NextRun());
    Prepare(c);
    EXPECT_EQ(process().BuildComponentsTable(static_cast<int>(c.status)), Table(c.rows));
  }
}

TEST_F(ComponentsTable, TheSetupStageOfStatsIniIsCountedOnceAndReset) {
  for (const auto& [key, value] : {std::pair{L"tupdt", 65000}, std::pair{L"tspan", 3000},
                                   std::pair{L"bytes", 1024}, std::pair{L"files", 4}}) {
    ASSERT_TRUE(ini::write_int64(kStatsIni, L"Setup", key, value));
  }
  // The program update: 10 files in 20 000 ms.
  Prepare({"", 10, 0, {{L"program", {0x190307D0, 0x190307D1}}}, 1000, 21000, 20000, 10, 9216, {}, L""});
  const std::wstring program_row =
      L"<tr><td>Program: </td><td>Updated  (previous version: 25.3.2000, updated version: 25.3.2001)</td></tr>";
  EXPECT_EQ(process().BuildComponentsTable(0), Table(program_row +
                                                     L"<tr><td>Total time: </td><td>1:25</td></tr>"
                                                     L"<tr><td>Download time: </td><td>24 s</td></tr>"
                                                     L"<tr><td>Downloaded files: </td><td>14 (10.00 KB)</td></tr>"));
  for (const wchar_t* key : {L"tupdt", L"tspan", L"bytes", L"files"}) EXPECT_EQ(Setup(key), L"0") << key;
  EXPECT_EQ(counters().updateEnd, 21000u + 65000u) << "the statistics report includes the setup stage";

  // A second table of the run keeps the stage's time in the end tick and counts nothing twice.
  EXPECT_EQ(process().BuildComponentsTable(0), Table(program_row +
                                                     L"<tr><td>Total time: </td><td>1:25</td></tr>"
                                                     L"<tr><td>Download time: </td><td>21 s</td></tr>"
                                                     L"<tr><td>Downloaded files: </td><td>10 (9.00 KB)</td></tr>"));
}

TEST_F(ComponentsTable, WithoutTheStringsTheRowsKeepTheirMarkupAndTheTimesTheirLiteralFormats) {
  GuiWizard::Release();
  Prepare({"", 10, 0xA109, {{L"program", {0x190307D0, 0x190307D1}}}, 1000, 121000, 0, 0, 0, {}, L""});
  // No host: no error text, so the program row; no titles, no state texts.
  EXPECT_EQ(process().BuildComponentsTable(0xA109),
            Table(L"<tr><td> </td><td></td></tr><tr><td> </td><td>2:00</td></tr><tr><td> </td><td>1 s</td></tr>"
                  L"<tr><td> </td><td></td></tr>"));
  ASSERT_NE(GuiWizard::Acquire(GetModuleHandleW(nullptr), &storage()), nullptr);
}

}  // namespace
}  // namespace plx::mervik
