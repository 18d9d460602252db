// The self-extracting definitions update over the folder a definitions package extracted (silent start,
// vps_upd): equal versions give "There is nothing to update." and still hand the embedded updates on, newer
// ones (or equal ones with debug) install without asking the update server anything, a missing servers.def.vpx
// in the setup folder only logs its copy, and the embedded updates reach the embedded-updates program from the
// verified package through a folder below the setup folder that only SYSTEM and Administrators can write (a
// standard user logged on beside the service is refused every change of it).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/operations/tests/product_run_fixture.h"
#include "engine/operations/tests/sfx_release.h"
#include "engine/process/groups/group_maps.h"
#include "offers/local_storage.h"
#include "packages/formats/package_file.h"
#include "packages/formats/packed_version.h"
#include "tests/support/dacl_bytes.h"
#include "tests/support/network_fixture.h"
#include "tests/support/program_standin.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/windows.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

constexpr wchar_t kFolder[] = L"C:\\VpsUpd";
constexpr std::uint32_t kProgram = 0x13000005;
constexpr std::uint32_t kVps = 0x1700, kVusk = 0x5;
constexpr std::uint32_t kNothingToUpdate = 0xA005, kDefinitionsMissing = 0xA10C;
const std::wstring kEmbeddedFolder = std::wstring(testing::kSetupFolder) + L"\\SfxEmUpdates";
const std::wstring kUpdater = std::wstring(testing::kProgramFolder) + L"\\RaRiRoveda.exe";

class DefinitionsUpdate : public testing::OperationsRun<> {
 protected:
  void SetUp() override {
    OperationsRun::SetUp();
    state().start_mode = 13;
    state().operation = 7;
    state().container_folder = kFolder;
    ini().product_id = L"qis";
    store().progress = process().progress();
    PkgEngine& engine = process().CreatePkgEngine();
    engine.SetSetupDir(testing::kSetupFolder);
    PartInfo& program = *engine.FindOrCreatePart(L"program");
    program.installed.version = program.loaded_installed_version = kProgram;
    plx::testing::install_program_standin(kUpdater);
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(server_);
    OperationsRun::TearDown();
  }

  // The extracted definitions package (with its embedded updates when asked) and the setup folder's server
  // definitions (without servers.def.vpx when asked); the parts installed at `vps` and `vusk`.
  void Prepare(std::uint32_t vps, std::uint32_t vusk, bool embedded = true, bool servers_vpx = true,
               bool broken_scripts = false) {
    repo::release_spec definitions;
    definitions.product_file = L"prod-vps.vpx";
    definitions.parts.push_back(testing::ScriptedPart(machine(), L"vps", L"vps", kVps, 0x17, "%ROPATH%", "vps 1700"));
    definitions.parts.push_back(testing::ScriptedPart(machine(), kVusk2, L"vusk", kVusk, 0x5, "%ROPATH%", "vusk 5"));
    if (broken_scripts) {
      const std::filesystem::path script = machine().host_c("Src/broken.xml");
      sign::write_all(script.string(), std::vector<std::uint8_t>{'<', 'p', '>'});
      for (repo::part_spec& part : definitions.parts) part.script = script;
    }
    std::filesystem::create_directories(machine().host_c("VpsUpd"));
    testing::PutFiles(kFolder, repo::build_release(definitions));
    if (embedded) testing::PutFile(std::wstring(kFolder) + L"\\" + EmbeddedPackageName(), EmbeddedPackage());
    for (const repo::built_file& file : testing::ServerFiles(server_)) {
      if (servers_vpx || file.name != L"servers.def.vpx") {
        testing::PutFile(std::wstring(testing::kSetupFolder) + L"\\" + file.name, file.bytes);
      }
    }
    PkgEngine& engine = *process().pkg_engine();
    engine.FindOrCreatePart(L"vps")->installed.version = vps;
    engine.FindOrCreatePart(kVusk2)->installed.version = vusk;
    ini().parts[L"vps"].current.version = static_cast<std::int32_t>(vps);
    ini().parts[kVusk2].current.version = static_cast<std::int32_t>(vusk);
  }
  static std::wstring EmbeddedPackageName() { return MakePackageFileName(L"emu", PackedVersionBuild(kProgram)); }
  // The signed package of the embedded updates, as the repository builder makes packages.
  std::vector<std::uint8_t> EmbeddedPackage() {
    const std::filesystem::path source = machine().host_c("Src/updates.xml");
    std::filesystem::create_directories(source.parent_path());
    sign::write_all(source.string(), std::vector<std::uint8_t>{'<', 'u', '/', '>'});
    repo::release_spec release;
    repo::part_spec part;
    part.type = L"emu";
    part.name = L"emu";
    part.version = 1;
    repo::package_spec package;
    package.name = L"emu";
    package.version = PackedVersionBuild(kProgram);
    package.files.push_back({source, L"%EMUPATH%\\uUpdates\\updates.xml", 0, 0});
    part.packages.push_back(package);
    release.parts.push_back(part);
    for (const repo::built_file& file : repo::build_release(release)) {
      if (file.name == EmbeddedPackageName()) return file.bytes;
    }
    ADD_FAILURE() << "no embedded-updates package was built";
    return {};
  }
  int Update() { return process().SgwUpdateVps(&store(), nullptr); }
  LocalStorage& store() { return *process().local_storage(); }
  static std::string Installed(const wchar_t* name) {
    return testing::FileText(std::wstring(testing::kProgramFolder) + L"\\" + name);
  }

  plx::testing::net::update_server server_;
};

TEST_F(DefinitionsUpdate, WhatIsInstalledDecidesWhichPartsTheExtractedPackagesUpdate) {
  const std::wstring vps_package = std::wstring(testing::kSetupFolder) + L"\\vps_files-17.vpx";
  const std::wstring vusk_package = std::wstring(testing::kSetupFolder) + L"\\Vusk2_files-5.vpx";
  const struct {
    const char* name;
    std::uint32_t vps, vusk;
    bool debug;
    int outcome;
    std::uint32_t code;
    bool vps_updated, vusk_updated;
  } cases[] = {
      {"equal versions", kVps, kVusk, false, 4, kNothingToUpdate, false, false},
      {"equal versions with debug", kVps, kVusk, true, 3, 0, true, true},
      {"older definitions only", kVps - 1, kVusk, false, 3, 0, true, false},
      {"neither part installed", 0xFFFFFFFF, 0xFFFFFFFF, false, 3, 0, true, true},
      {"newer installed", kVps + 1, kVusk + 1, false, 4, kNothingToUpdate, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log::testing::calls().clear();
    for (const std::wstring& path : {std::wstring(testing::kProgramFolder) + L"\\vps.txt", vps_package, vusk_package}) {
      DeleteFileW(path.c_str());
    }
    state().debug = c.debug;
    Prepare(c.vps, c.vusk);

    EXPECT_EQ(Update(), c.outcome) << testing::Lines();
    EXPECT_EQ(process().error_code(), c.code);
    // The definitions' group extracted its file; both parts' packages reached the setup folder.
    EXPECT_EQ(Installed(L"vps.txt"), c.vps_updated ? "vps 1700" : "<none>");
    EXPECT_EQ(testing::FileText(vps_package) != "<none>", c.vps_updated);
    EXPECT_EQ(testing::FileText(vusk_package) != "<none>", c.vusk_updated);
    EXPECT_FALSE(store().result_failed) << "nothing to update is no failure";
    EXPECT_EQ(Logged("There is nothing to update.", log::level::notice), c.code == kNothingToUpdate ? 1u : 0u);
    EXPECT_EQ(Logged("Sfx VPS update has started.", log::level::info), 1u);
  }
  // Every run handed the embedded updates on; the update server was never asked (its strict end says so).
  EXPECT_EQ(plx::testing::program_standin_runs(L"RaRiRoveda.exe").size(), std::size(cases));
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(DefinitionsUpdate, TheEmbeddedUpdatesReachTheirProgramThroughTheAdministratorsOnlyFolder) {
  Prepare(kVps, kVusk);

  EXPECT_EQ(Update(), 4);
  const auto runs = plx::testing::program_standin_runs(L"RaRiRoveda.exe");
  ASSERT_EQ(runs.size(), 1u);
  const std::wstring expected = L"/installer /offlinexml \"" + kEmbeddedFolder + L"\\uUpdates\\updates.xml\"";
  EXPECT_NE(runs[0].find(expected), std::wstring::npos) << platform::to_utf8(runs[0]);
  EXPECT_EQ(testing::FileText(kEmbeddedFolder + L"\\uUpdates\\updates.xml"), "<u/>");
  // Never the caller's extraction folder, which the caller can write.
  EXPECT_EQ(GetFileAttributesW((std::wstring(kFolder) + L"\\SfxEmUpdates").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW((std::wstring(kFolder) + L"\\uUpdates").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(plx::testing::FileDaclBytes(kEmbeddedFolder.c_str()),
            plx::testing::SddlDaclBytes(L"O:BAG:BAD:P(A;CIOI;FA;;;SY)(A;CIOI;FA;;;BA)(A;CIOI;FRFX;;;BU)"));
}

// The engine as the product's service runs it (LocalSystem), with Anna, a standard user, logged on in
// session 2.
class DefinitionsUpdateBesideAStandardUser : public DefinitionsUpdate {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.document["run_as"] = "system";
    Json::Value anna, user, session;
    anna["name"] = "Anna";
    anna["sid"] = "S-1-5-21-3623811015-3361044348-30300820-1002";
    anna["groups"].append("Users");
    p.document["accounts"].append(anna);
    user["id"] = 1;
    user["user"] = "User";
    session["id"] = 2;
    session["user"] = "Anna";
    p.document["sessions"].append(user);
    p.document["sessions"].append(session);
    return p;
  }
  // What Anna's attempt to open the folder `path` with `access` ends with: 0, or its error.
  static DWORD AnnaOpens(const std::wstring& path, DWORD access) {
    HANDLE process = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &process));
    TOKEN_PRIVILEGES tcb{};
    tcb.PrivilegeCount = 1;
    LookupPrivilegeValueW(nullptr, SE_TCB_NAME, &tcb.Privileges[0].Luid);
    tcb.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    EXPECT_TRUE(AdjustTokenPrivileges(process, FALSE, &tcb, 0, nullptr, nullptr));
    CloseHandle(process);
    HANDLE anna = nullptr;
    if (!WTSQueryUserToken(2, &anna)) return ~0u;
    EXPECT_TRUE(ImpersonateLoggedOnUser(anna));
    const HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    RevertToSelf();
    CloseHandle(anna);
    return error;
  }
};

TEST_F(DefinitionsUpdateBesideAStandardUser, AStandardUserCannotWriteIntoTheEmbeddedUpdatesFolder) {
  Prepare(kVps, kVusk);

  EXPECT_EQ(Update(), 4);
  ASSERT_EQ(testing::FileText(kEmbeddedFolder + L"\\uUpdates\\updates.xml"), "<u/>");
  const struct {
    const char* name;
    DWORD access;
  } cases[] = {{"add a file", FILE_ADD_FILE},
               {"add a folder", FILE_ADD_SUBDIRECTORY},
               {"change its access list", WRITE_DAC},
               {"delete it", DELETE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnnaOpens(kEmbeddedFolder, c.access), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The caller's extraction folder, where the updates never go, is open to her.
    EXPECT_EQ(AnnaOpens(kFolder, c.access), 0u);
  }
  // She may still read and list it.
  EXPECT_EQ(AnnaOpens(kEmbeddedFolder, FILE_LIST_DIRECTORY | FILE_TRAVERSE), 0u);
}

TEST_F(DefinitionsUpdate, WithoutEmbeddedUpdatesNoProgramRunsAndTheResultStays) {
  Prepare(kVps - 1, kVusk, false);

  EXPECT_EQ(Update(), 3);
  EXPECT_TRUE(plx::testing::program_standin_runs(L"RaRiRoveda.exe").empty());
}

TEST_F(DefinitionsUpdate, AMissingServersDefinitionCopyOnlyLogsItsFailure) {
  Prepare(kVps - 1, kVusk, true, false);

  EXPECT_EQ(Update(), 3);
  EXPECT_EQ(Installed(L"vps.txt"), "vps 1700");
  const std::string line = "SgwUpdateVps: cannot copy '" + platform::to_utf8(testing::kSetupFolder) +
                           "\\servers.def.vpx' to '" + platform::to_utf8(kFolder) + "\\servers.def.vpx'. Error code ";
  EXPECT_EQ(testing::LoggedContaining(line, log::level::error), 1u);
  EXPECT_EQ(testing::LoggedContaining("SgwUpdateVps: cannot copy", log::level::error), 1u) << "servers.def was copied";
}

// Definitions whose product definition does not load fail with that code; there is no fallback here.
TEST_F(DefinitionsUpdate, AnUnloadableDefinitionFailsWithItsCode) {
  Prepare(kVps - 1, kVusk, true, true, true);

  EXPECT_EQ(Update(), 4);
  EXPECT_EQ(process().error_code(), kDefinitionsMissing);
  EXPECT_TRUE(store().result_failed);
  EXPECT_EQ(testing::LoggedContaining("falling into the fallback"), 0u);
}

}  // namespace
}  // namespace plx::mervik
