// A fresh installation that imports a stored settings archive, killed at the import's changes: every target
// is whole (its old bytes or the archive's), the product's service started again under LocalSystem reads
// each store the import had reached with the archive's values (its accessors move what the import left in
// the data folder) and no store it had not reached with them, and the next installation finishes the import
// and leaves no copy beside a target and none of the import's folders. The engine runs as LocalSystem, so
// the user's files go to the session user's folder.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/log/tests/recording_logger.h"
#include "engine/process/tests/stored_settings_run_fixture.h"
#include "framework/settings/property_path.h"
#include "platform/base/wide.h"
#include "settings/product/service/rpc_client.h"
#include "settings/product/service/service_binding.h"
#include "tests/support/ready_peer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

namespace fs = std::filesystem;
namespace av = projects::settings_av::rpc;
using testing::kSilent;

const std::wstring kOptions = std::wstring(kSilent) + L" /skip_secure_boot_check /stored_settings:C:\\settings.zip";
const std::string kData = testing::kStoredSettingsData;
const std::string kUserData = testing::kStoredSettingsUserData;

// A file the import puts in place: its host path below the drive, the name its changes are logged under,
// the archive's bytes, and for an INI file its store, one section and key and the archive's value there.
struct target {
  std::string host;
  std::string logged;
  std::string archived;
  std::wstring store, section, key, value;
};

const std::vector<target>& Targets() {
  static const std::vector<target> all = {
      {kData + "/rider5.ini", "\\dorad\\rider5.ini", "", L"settings", L"Common", L"FromArchive", L"1"},
      {kData + "/FileSystemShield.ini", "\\filesystemshield.ini", "", L"FileSystemShield", L"FileSystem",
       L"ScanOnOpen", L"1"},
      {kData + "/AntiSpamShield.ini", "\\antispamshield.ini", "", L"AntiSpamShield", L"Spam", L"Level", L"3"},
      {kData + "/exclusions.ini", "\\exclusions.ini", "", L"exclusions", L"Paths", L"P1", L"C:\\x"},
      {kData + "/Spamconf/approvedsenders", "\\approvedsenders", "a@example.test\r\n", {}, {}, {}, {}},
      {kData + "/plxResp.dat", "\\plxresp.dat", "response", {}, {}, {}, {}},
      {"Program Files/Dorad Software/Dorad/setup/Proxy.ini", "\\setup\\proxy.ini", "[Proxy]\r\nHost=proxy.test\r\n",
       {}, {}, {}, {}},
      {kUserData + "/datascan.json", "\\datascan.json", "{\"scan\":1}", {}, {}, {}, {}},
      {kData + "/WebShield.ini", "\\webshield.ini", "", {}, {}, {}, {}},
  };
  return all;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The changes of a whole run that cut the import of `t` where it matters (1-based): the copy into the file
// beside it (made, still empty), the rename of that file over it (beside it whole), the change right after
// that rename (an INI file's merge into its store), and the target's deletion. With a null `t`: the import's
// first change, its last one and the one after it.
std::vector<unsigned> KillPoints(const std::string& log, const target* t) {
  std::istringstream in(log);
  std::vector<unsigned> kills;
  unsigned first = 0, last = 0;
  bool after_move = false;
  std::string line;
  for (unsigned n = 1; std::getline(in, line); ++n) {
    const std::string lower = Lower(line);
    if (lower.find("\\imexarchive") != std::string::npos) {
      if (!first) first = n;
      last = n;
    }
    if (!first || !t) continue;
    if (after_move) kills.push_back(n);
    after_move = false;
    const std::string path = lower.substr(lower.find('\t') + 1);
    const std::string onto = path.find(" -> ") == std::string::npos ? path : path.substr(path.find(" -> ") + 4);
    const bool beside = path.ends_with(t->logged + ".imexnew");
    if (lower.starts_with("copyfileexw") && beside) kills.push_back(n);
    if (lower.starts_with("movefileexw") && onto.ends_with(t->logged)) {
      kills.push_back(n);
      after_move = true;
    }
    if (lower.starts_with("deletefilew") && path.ends_with(t->logged)) kills.push_back(n);
  }
  if (!t && first) return {first, last, last + 1};
  return kills;
}

// Whether the run of `log` renamed a copy over `t` before its change `k`.
bool MovedBefore(const std::string& log, const target& t, unsigned k) {
  std::istringstream in(log);
  std::string line;
  for (unsigned n = 1; n < k && std::getline(in, line); ++n) {
    const std::string lower = Lower(line);
    if (lower.starts_with("movefileexw") && lower.ends_with(t.logged)) return true;
  }
  return false;
}

class StoredSettingsSweep : public testing::StoredSettingsRun, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override { StopService(); }

  // A fresh machine with the release, the archive and the data folder's old files.
  void NewMachine() {
    StopService();
    machine_.reset();
    platform::machine_profile profile;
    profile.document["run_as"] = "system";
    MakeMachine(true, "1", true, profile);
    plx::testing::install_peer(machine_->host_c("Program Files/Test/product_service.exe"),
                               "product_settings_service");
    WriteRelease();
    testing::StoredSettingsArchive().write(machine_->host_c("settings.zip"));
    Write(kData + "/WebShield.ini", bytes{'[', 'a', ']'});
    Write(kData + "/plxResp.dat", bytes{'o', 'l', 'd'});
    ASSERT_TRUE(files::create_directories(L"C:\\Tmp"));
  }
  DWORD RunWith(const wchar_t* name, const std::string& value) {
    SetEnvironmentVariableW(name, platform::from_utf8(value).c_str());
    const DWORD code = RunProgram(kOptions);
    SetEnvironmentVariableW(name, nullptr);
    return code;
  }
  // The run killed right before the change of line `k` (1-based) of the whole run's change log `log`. The log
  // mixes the changes of every process and thread of the run in the order they came, which varies on a loaded
  // machine; the kill counts only the changes of that line's very text, so it falls on the same change.
  DWORD RunKilledAt(const std::string& log, unsigned k) {
    std::istringstream in(log);
    std::vector<std::string> lines;
    for (std::string line; lines.size() < k && std::getline(in, line);) lines.push_back(line);
    if (lines.size() < k) return 0;
    const std::string& text = lines.back();
    unsigned nth = 0;
    for (const std::string& line : lines) nth += line.ends_with(text) ? 1 : 0;
    SetEnvironmentVariableW(L"DORAD_CRASH_MATCH", platform::from_utf8(text).c_str());
    const DWORD code = RunWith(L"DORAD_CRASH_AT", std::to_string(nth));
    SetEnvironmentVariableW(L"DORAD_CRASH_MATCH", nullptr);
    return code;
  }
  std::optional<std::string> Bytes(const std::string& host) const {
    if (!fs::exists(machine_->host_c(host))) return std::nullopt;
    return testing::ReadHostFile(machine_->host_c(host));
  }
  // The product's service in its settings role, under LocalSystem as the machine starts this test's
  // programs.
  void StartService() {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, L"product_service_ready");
    service_ = plx::testing::start_ready_peer(
        L"\"C:\\Program Files\\Test\\product_service.exe\" serve product_service_ready", ready_);
    ASSERT_NE(service_, nullptr);
  }
  void StopService() {
    av::ReleaseServiceBinding(true);
    if (service_) {
      TerminateProcess(service_, 0);
      WaitForSingleObject(service_, INFINITE);
      CloseHandle(service_);
    }
    if (ready_) CloseHandle(ready_);
    service_ = ready_ = nullptr;
  }
  // The store's value read through the service: its text, or nothing when the service has none.
  std::optional<std::wstring> ServiceValue(const target& t) {
    av::RpcClient client;
    std::wstring value;
    const auto path = settings::MakePropertyPath(settings::ConfigurationStore, t.store, t.section, t.key);
    if (client.GetPropertyString(path, value) != 0) return std::nullopt;
    return value;
  }
  // Whether `path` is a file the import puts in place (the download proxy's copy in the data folder too).
  bool IsTarget(const fs::path& path) const {
    if (path == machine_->host_c(kData + "/tmp_proxy.ini")) return true;
    for (const target& each : Targets()) {
      if (path == machine_->host_c(each.host)) return true;
    }
    return false;
  }
  // Every path below the drive whose name the import alone makes.
  std::vector<std::string> ImportLeftovers() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(machine_->host_c(""))) {
      const std::string name = entry.path().filename().string();
      if (name == "ImexArchive" || name == "ImexDefaults" || name.ends_with(".imexnew")) {
        left.push_back(entry.path().string());
      }
    }
    return left;
  }

  HANDLE service_ = nullptr;
  HANDLE ready_ = nullptr;
};

// Parameter p: the kill points of target p / 2 at the even places of their list for an even p, at the odd
// ones for an odd p, so that each case runs a few installations. Past the targets that the archive brings:
// the import's edges and the removal of the file that the archive's category came without (the last target).
TEST_P(StoredSettingsSweep, AKilledImportLeavesWholeFilesAndTheNextInstallationFinishesIt) {
  const std::size_t index = static_cast<std::size_t>(GetParam()) / 2;
  const target* t = index + 1 < Targets().size() ? &Targets()[index] : nullptr;
  ASSERT_NO_FATAL_FAILURE(NewMachine());
  const std::string changes = (machine_->root() / "changes.log").string();
  ASSERT_EQ(RunWith(L"DORAD_CHANGE_LOG", changes), 0u) << EngineLog();
  const std::string logged = testing::ReadHostFile(changes);
  const std::vector<unsigned> edges = KillPoints(logged, nullptr);
  ASSERT_EQ(edges.size(), 3u) << logged;
  std::vector<unsigned> all = KillPoints(logged, t ? t : &Targets().back());
  if (!t) all.insert(all.end(), edges.begin(), edges.end());
  ASSERT_GE(all.size(), 2u) << logged;
  std::vector<unsigned> kills;
  for (std::size_t i = GetParam() % 2; i < all.size(); i += 2) kills.push_back(all[i]);
  std::printf("kill points:");
  for (const unsigned k : kills) std::printf(" %u", k);
  std::printf("\n");
  std::fflush(stdout);

  // Each target's bytes before the import: the machine killed at the import's first change.
  std::map<std::string, std::optional<std::string>> old;
  ASSERT_NO_FATAL_FAILURE(NewMachine());
  EXPECT_NE(RunKilledAt(logged, edges.front()), 0u);
  for (const target& each : Targets()) old[each.host] = Bytes(each.host);

  for (const unsigned k : kills) {
    SCOPED_TRACE("killed before change " + std::to_string(k));
    ASSERT_NO_FATAL_FAILURE(NewMachine());
    EXPECT_NE(RunKilledAt(logged, k), 0u);

    for (const target& each : Targets()) {
      if (!each.store.empty()) continue;
      SCOPED_TRACE(each.host);
      const std::optional<std::string> now = Bytes(each.host);
      const bool archived = !each.archived.empty() && now == each.archived;
      EXPECT_TRUE(now == old[each.host] || archived || (each.archived.empty() && !now)) << now.value_or("<none>");
    }
    // What the kill left of the import: its two folders in the temporary folder, and at most the copy beside
    // the file it was putting in place (the next import replaces it).
    for (const std::string& left : ImportLeftovers()) {
      const fs::path path(left);
      if (path.extension() == ".imexnew") {
        EXPECT_TRUE(IsTarget(path.parent_path() / path.stem())) << left;
      } else {
        EXPECT_EQ(path.parent_path(), machine_->host_c("Users/User/AppData/Local/Temp")) << left;
      }
    }
    ASSERT_NO_FATAL_FAILURE(StartService());
    for (const target& each : Targets()) {
      if (each.store.empty()) continue;
      SCOPED_TRACE(each.host);
      // A store whose file reached the data folder holds the archive's values; one not reached yet holds none
      // of them.
      const bool reached = MovedBefore(logged, each, k);
      const std::optional<std::wstring> value = ServiceValue(each);
      if (reached) {
        EXPECT_EQ(value.value_or(L"<none>"), each.value);
        EXPECT_FALSE(Bytes(each.host)) << "moved into the registry";
      } else {
        EXPECT_NE(value.value_or(L"<none>"), each.value);
      }
    }
    StopService();

    // The next installation imports the whole archive again.
    WriteRelease();
    ASSERT_EQ(RunProgram(kOptions), 0u) << EngineLog();
    for (const target& each : Targets()) {
      SCOPED_TRACE(each.host);
      if (each.store.empty()) {
        EXPECT_EQ(Bytes(each.host), each.archived.empty() ? std::nullopt : std::optional(each.archived));
      } else {
        EXPECT_EQ(testing::PropertiesStore(each.store + L"\\" + each.section)[each.key], each.value);
      }
    }
    EXPECT_FALSE(Bytes(kData + "/tmp_proxy.ini"));
    EXPECT_EQ(ImportLeftovers(), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(EachTarget, StoredSettingsSweep,
                         ::testing::Range(0, 2 * static_cast<int>(Targets().size())));

}  // namespace
}  // namespace plx::mervik
