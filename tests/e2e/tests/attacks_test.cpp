// The road against a hostile update server or mirror: validly signed trees that roll the program or the
// definitions back, a foreign product's part, a replayed old description, and a tampering mirror beside the
// good server. Each tree is built by the repository builder from the release's own description with a
// change, and served on the release's port.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows.h"
#include "system/registry/registry_functions.h"
#include "tests/e2e/road_fixture.h"
#include "tests/support/junctions.h"
#include "tests/support/pending_renames.h"

namespace plx::e2e {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kUpdate[] = L"/instop:update_program";
constexpr wchar_t kRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Attacks : public Road {
 protected:
  // A copy of the prepared source `from` as `name` with each (text, replacement) applied once.
  void WriteSource(const std::string& name, const std::string& from,
                   const std::vector<std::pair<std::string, std::string>>& changes) {
    std::string text = ReadHost(Sources() / from);
    for (const auto& [what, with] : changes) {
      const std::size_t at = text.find(what);
      ASSERT_NE(at, std::string::npos) << what << " not in " << from;
      text.replace(at, what.size(), with);
    }
    std::ofstream(Sources() / name, std::ios::binary) << text;
  }
  // A tree of the release's description `spec`, served from now on.
  void Serve(const std::string& spec, const std::string& folder) {
    ASSERT_TRUE(BuildTree(spec, Work() / folder));
    ASSERT_NO_FATAL_FAILURE(StartServerOver(Work() / folder));
  }
  void UpdateToVersionTwo() {
    ASSERT_EQ(Run(kUpdate, true), 0u) << EngineLog();
    ASSERT_EQ(Differences("update"), "");
  }
  bool Logged(const std::string& text) const { return EngineLog().find(text) != std::string::npos; }
};

TEST_F(Attacks, TheSignedVersionOneTreeDoesNotRollTheProgramBack) {
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne());
  ASSERT_NO_FATAL_FAILURE(UpdateToVersionTwo());
  ASSERT_NO_FATAL_FAILURE(StartServerOver(Work() / "release/v1"));
  EXPECT_EQ(Run(kUpdate, true), 0u) << EngineLog();
  EXPECT_EQ(Differences("update"), "") << "no file of version 1 comes back";
  EXPECT_EQ(SetupIniValue(L"parts.program.current", L"version"), std::to_wstring(0x190307D1));
  EXPECT_TRUE(Logged("part 'program' version 0x190307d0 is below the installed version 0x190307d1: downgrade "
                     "refused."))
      << EngineLog();
  EXPECT_EQ(StagingFiles(), std::vector<std::string>{});
}

TEST_F(Attacks, OlderDefinitionsAreRefusedInAProgramAndInADefinitionsUpdate) {
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne());
  WriteSource("defs-1600.txt", "v2.txt", {{"part vps vps_windows 0x1700", "part vps vps_windows 0x1600"}});
  ASSERT_TRUE(BuildTree("defs-1600.txt", Work() / "defs-1600"));
  for (const wchar_t* operation : {kUpdate, L"/instop:update_vps"}) {
    SCOPED_TRACE(::testing::Message() << operation);
    if (operation != kUpdate) {
      NewMachine();
      ASSERT_NO_FATAL_FAILURE(StartServer());
      ASSERT_EQ(Install(), 0u) << EngineLog();
      LinkSetupPrograms();
    }
    ASSERT_NO_FATAL_FAILURE(StartServerOver(Work() / "defs-1600"));
    const DWORD code = Run(operation, true);
    EXPECT_NE(code, 0xFFFFFFFFu);
    EXPECT_EQ(SetupIniValue(L"parts.vps.current", L"version"), std::to_wstring(0x1700)) << std::hex << code;
    EXPECT_TRUE(Logged("part 'vps' version 0x1600 is below the installed version 0x1700: downgrade refused."))
        << EngineLog();
    EXPECT_EQ(StagingFiles(), std::vector<std::string>{});
  }
}

TEST_F(Attacks, AForeignProductsSignedPartIsRefusedAndWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne());
  // Another product's program part: its own name, and a script that would start it with Windows.
  WriteSource("program-other.xml", "program-2.xml",
              {{"<action-list op='install'>",
                "<action-list op='install'><registry-set-value order='1'><root-key>HKEY_LOCAL_MACHINE</root-key>"
                "<key>Software\\Microsoft\\Windows\\CurrentVersion\\Run</key><name>Other</name>"
                "<value-string>C:\\Other\\other.exe</value-string></registry-set-value>"}});
  WriteSource("other.txt", "v2.txt",
              {{"part program prg_qis 0x190307D1", "part program prg_other 0x190307D1"},
               {"script program-2.xml", "script program-other.xml"}});
  ASSERT_NO_FATAL_FAILURE(Serve("other.txt", "other"));
  EXPECT_EQ(Run(kUpdate, true), 0xA001u) << EngineLog();
  EXPECT_TRUE(Logged("part 'program' of the servers is named 'prg_other', not 'prg_qis': refused.")) << EngineLog();
  ExpectVersionOne();
  EXPECT_EQ(SetupIniValue(L"parts.program.latest", L"name"), L"prg_qis");
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, kRun, L"Other"));
}

TEST_F(Attacks, APartTypeTheRunDidNotAskForNeverReachesTheSetupState) {
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne());
  WriteSource("extra.txt", "v2.txt",
              {{"product prod-vps.vpx", "part toolbar toolbar_x 0x5\npackage toolbar_files 1\nfile notes.txt "
                                        "%ROPATH%\\toolbar.txt\n\nproduct prod-vps.vpx"}});
  ASSERT_NO_FATAL_FAILURE(Serve("extra.txt", "extra"));
  ASSERT_NO_FATAL_FAILURE(UpdateToVersionTwo());
  EXPECT_EQ(SetupIniValue(L"parts.toolbar.latest", L"name"), L"");
  EXPECT_EQ(SetupIniValue(L"parts.toolbar.latest", L"version"), L"");
  EXPECT_EQ(SetupIniValue(L"parts.program.latest", L"version"), std::to_wstring(0x190307D1));
}

TEST_F(Attacks, AReplayedOlderDescriptionIsRefusedAndTheNewestOneKeepsAnswering) {
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne());
  // The vendor's newest description of the installed version, which forbids it.
  WriteSource("newest.txt", "v1.txt",
              {{"part program prg_qis 0x190307D0", "forbid 0x190307D0\npart program prg_qis 0x190307D0\ntime 2000"}});
  ASSERT_NO_FATAL_FAILURE(Serve("newest.txt", "newest"));
  ASSERT_EQ(Run(kUpdate, true), 0u) << EngineLog();
  ASSERT_EQ(Run(L"/instop:is_version_forbidden", true), 2u) << EngineLog();

  // Version 1's own tree replayed: the same versions, the older description.
  ASSERT_NO_FATAL_FAILURE(StartServerOver(Work() / "release/v1"));
  Run(kUpdate, true);
  EXPECT_TRUE(Logged("part 'program' description (version 0x190307d0, time 0) is older than the newest one seen "
                     "(version 0x190307d0, time 2000): refused."))
      << EngineLog();
  EXPECT_EQ(Run(L"/instop:is_version_forbidden", true), 2u) << EngineLog();
  EXPECT_EQ(SetupIniValue(L"parts.program.latest", L"time"), L"2000");
  EXPECT_EQ(SetupIniValue(L"parts.program.current", L"version"), std::to_wstring(0x190307D0));
}

TEST_F(Attacks, OneTamperingMirrorBesideTheGoodServerFailsNoUpdate) {
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne({"--tampering-twin", "0"}));
  std::string twin;
  for (const std::string& line : server()->lines()) {
    if (line.rfind("twin port ", 0) == 0) twin = "https://127.0.0.1:" + line.substr(10);
  }
  ASSERT_FALSE(twin.empty()) << "the tampering twin did not start";
  // Version 2 names both servers; the first update takes that list from the good one.
  ASSERT_TRUE(BuildTree("v2.txt", Work() / "release/v2", {url(), twin}));
  constexpr int kRuns = 12;
  int succeeded = 0;
  for (int run = 0; run < kRuns; ++run) {
    const DWORD code = Run(kUpdate, true);
    EXPECT_EQ(code, 0u) << "run " << run << "\n" << EngineLog();
    succeeded += code == 0;
  }
  EXPECT_EQ(succeeded, kRuns);
  EXPECT_EQ(Differences("update"), "");
  EXPECT_EQ(SetupIniValue(L"parts.program.current", L"version"), std::to_wstring(0x190307D1));
  const std::vector<std::string> lines = server()->lines();
  EXPECT_GT(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("twin GET ", 0) == 0; }),
            0)
      << "the tampering mirror was asked";
}

TEST_F(Attacks, ADestinationThatNamesNoLocalFileRefusesTheScriptAtItsLoad) {
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne());
  const std::pair<const char*, const char*> cases[] = {
      {"stream", "%ROPATH%\\new.txt:hidden"}, {"device", "%ROPATH%\\NUL"}, {"drive-relative", "D:new.txt"}};
  const std::vector<std::wstring> pending_before = plx::testing::pending_renames();
  for (const auto& [kind, dest] : cases) {
    SCOPED_TRACE(kind);
    const std::string script = std::string("program-") + kind + ".xml";
    const std::string spec = std::string(kind) + ".txt";
    WriteSource(script, "program-2.xml", {{"<dest>%ROPATH%\\new.txt</dest>", std::string("<dest>") + dest + "</dest>"}});
    WriteSource(spec, "v2.txt", {{"script program-2.xml", "script " + script}});
    ASSERT_NO_FATAL_FAILURE(Serve(spec, kind));
    EXPECT_NE(Run(kUpdate, true), 0u) << EngineLog();
    EXPECT_TRUE(Logged("File '" + std::string(dest) + "' has a destination that names no file on a local drive!"))
        << EngineLog();
    ExpectVersionOne();
    std::vector<std::string> at_root;
    for (const auto& entry : fs::directory_iterator(machine().host_c(""))) {
      if (entry.path().extension() == ".tmp") at_root.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(at_root, std::vector<std::string>{});
    EXPECT_EQ(plx::testing::pending_renames(), pending_before) << "no boot-time rename";
  }
}

TEST_F(Attacks, AJunctionInsideTheProgramFolderIsNotFollowedOutOfIt) {
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne());
  // The definitions' folder of the program folder made a junction to a folder outside the product.
  const std::wstring vps = product_places().program + L"\\vps";
  fs::remove_all(machine().host_c("Program Files/Dorad Software/Dorad/vps"));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Elsewhere", nullptr));
  ASSERT_TRUE(plx::testing::make_junction(vps, L"C:\\Elsewhere"));
  // The definitions file is not extracted; whether that fails the run is the script's choice.
  Run(kUpdate, true);
  EXPECT_TRUE(Logged("defs.dat' lies behind the link 'C:\\Program Files\\Dorad Software\\Dorad\\vps', which is not "
                     "followed."))
      << EngineLog();
  EXPECT_TRUE(fs::is_empty(machine().host_c("Elsewhere")));
  EXPECT_EQ(StagingFiles(), std::vector<std::string>{});
}

}  // namespace
}  // namespace plx::e2e
