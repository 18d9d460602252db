// The engine killed (SIGKILL right before its K-th change to the machine) while the commit of a fresh
// installation or of the update pushes the release's files, then `machine restart`: the machine is on one
// side of the file transaction, setup.ini with it, and the next run completes the release. A clean run's
// change log gives the commit's pushes; the installation's sweep takes the first, the middle and the last push
// and the change after it; the update's takes every push and every change after the last one to the end of
// the run (the transaction's two-store window among them) but the engine's writes to its own logs (a kill
// before one leaves the machine as the kill before the next change does, but for the log), each run on a
// copy of one installed machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/base/wide.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "system/registry/registry_functions.h"
#include "tests/e2e/road_fixture.h"
#include "tests/support/program_output.h"

namespace plx::e2e {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kNotBuilt = 50;

// The changes (1-based) at which the commit pushes a staged file into its place.
std::vector<unsigned> CommitPushes(const fs::path& log) {
  std::ifstream in(log);
  std::vector<unsigned> pushes;
  std::string line;
  for (unsigned n = 1; std::getline(in, line); ++n) {
    if (line.rfind("MoveFileExW\t", 0) == 0 && line.find("plx") != std::string::npos &&
        line.find(".tmp -> ") != std::string::npos) {
      pushes.push_back(n);
    }
  }
  return pushes;
}

// The commit's last loop pushes its two stores of pending operations one after the other: the revert store's
// key first, then the system's pending renames. The change that is the second store's push, after `last_push`
// (a kill before it leaves that store's backup restores, the first store's already gone); 0 when the log has
// no such pair.
unsigned SecondStorePush(const fs::path& log, unsigned last_push) {
  std::ifstream in(log);
  std::string line;
  bool first_pushed = false;
  for (unsigned n = 1; std::getline(in, line); ++n) {
    if (n <= last_push) continue;
    // Registry paths are logged in the case the caller gave.
    std::string upper = line;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("\\PLXRVRT\\PARAMETERS\\") != std::string::npos) first_pushed = true;
    if (first_pushed && line.rfind("RegSetValueExW\t", 0) == 0 &&
        upper.find("\\PENDINGFILERENAMEOPERATIONS") != std::string::npos) {
      return n;
    }
  }
  return 0;
}

// The changes that are writes to the engine's own log files.
std::set<unsigned> LogWrites(const fs::path& log) {
  std::ifstream in(log);
  std::set<unsigned> writes;
  std::string line;
  for (unsigned n = 1; std::getline(in, line); ++n) {
    if (line.rfind("WriteFile\t", 0) == 0 && line.find("\\Logs\\") != std::string::npos &&
        line.size() > 4 && line.compare(line.size() - 4, 4, ".log") == 0) {
      writes.insert(n);
    }
  }
  return writes;
}

// A clean run's changes, each its operation and target with every number and every run of four or more hex
// digits (staged copies' random names, times and process ids in names) as "#": what must repeat on a copy
// of the same machine. The appends to the engine's logs come last, sorted: the statistics reports log from
// their own tasks, so those lines interleave with the run's as the threads happen to run.
std::vector<std::string> ChangeShapes(const fs::path& log) {
  std::ifstream in(log);
  std::vector<std::string> shapes;
  for (std::string line; std::getline(in, line);) {
    std::string shape;
    for (std::size_t i = 0; i < line.size();) {
      std::size_t end = i;
      while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end]))) ++end;
      const bool digits = std::all_of(line.begin() + static_cast<std::ptrdiff_t>(i),
                                      line.begin() + static_cast<std::ptrdiff_t>(end),
                                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
      if (end - i >= 4 || (end > i && digits)) {
        shape += '#';
        i = end;
      } else {
        shape.append(line, i, std::max(end - i, std::size_t{1}));
        i = std::max(end, i + 1);
      }
    }
    shapes.push_back(shape);
  }
  const auto appends = std::stable_partition(shapes.begin(), shapes.end(), [](const std::string& shape) {
    return !(shape.rfind("WriteFile\t", 0) == 0 && shape.size() > 4 && shape.compare(shape.size() - 4, 4, ".log") == 0);
  });
  std::sort(appends, shapes.end());
  return shapes;
}

// The number of changes a clean run made.
unsigned ChangeCount(const fs::path& log) {
  std::ifstream in(log);
  unsigned count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

std::vector<unsigned> Sampled(const std::vector<unsigned>& pushes) {
  std::set<unsigned> kills{pushes.front(), pushes[pushes.size() / 2], pushes.back(), pushes.back() + 1};
  return {kills.begin(), kills.end()};
}

class KillSweep : public Road {
 protected:
  std::vector<unsigned> Pushes(bool update) {
    const fs::path log = Work() / (update ? "update-changes.log" : "install-changes.log");
    const DWORD code = update ? Run(L"/instop:update_program", true, {"DORAD_CHANGE_LOG=" + log.string()})
                              : Run(kSilentSfx, false, {"DORAD_CHANGE_LOG=" + log.string()});
    if (update && code == kNotBuilt) return {};
    EXPECT_EQ(code, 0u) << EngineLog();
    std::vector<unsigned> pushes = CommitPushes(log);
    // The first commit's window: the one that replaces the files. The update commits again after the
    // service's start (the unselected group's files), and a kill in that window leaves the files at version 2.
    window_ = pushes.empty() ? 0 : SecondStorePush(log, pushes.front());
    changes_ = ChangeCount(log);
    log_writes_ = LogWrites(log);
    return pushes;
  }
  // The product's service running, as the installation leaves it, before a run from a copied machine (a copy
  // starts with every service stopped): each run meets the same state, so its changes number alike.
  void StartProductService() {
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr) << GetLastError();
    const SC_HANDLE service = OpenServiceW(manager, L"dorad! Vavovorav", SERVICE_START | SERVICE_QUERY_STATUS);
    CloseServiceHandle(manager);
    ASSERT_NE(service, nullptr) << GetLastError();
    const bool started = StartServiceW(service, 0, nullptr);
    const DWORD error = GetLastError();
    SERVICE_STATUS status{};
    // The service's own start, in real time: bounded far beyond what a loaded machine takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (started && QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_START_PENDING &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    CloseServiceHandle(service);
    ASSERT_TRUE(started) << error;
    ASSERT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
  }
  // A copy of `saved` with the product's service running.
  void InstalledMachine(const fs::path& saved) {
    ASSERT_NO_FATAL_FAILURE(NewMachineFrom(saved));
    ASSERT_NO_FATAL_FAILURE(StartProductService());
  }
  unsigned window_ = 0;   // the second store's push of the last clean run's first commit
  unsigned changes_ = 0;  // the changes of the last clean run
  std::set<unsigned> log_writes_;  // its changes that are writes to the engine's logs
  std::wstring ProgramVersion() const { return SetupIniValue(L"parts.program.current", L"version"); }
  // The step ("install" or "update") whose form every entry of `names` has; "" when they differ.
  std::string SideOf(const std::vector<std::wstring>& wheres) const {
    std::set<std::string> sides;
    for (const manifest_entry& entry : manifest()) {
      for (const std::wstring& where : wheres) {
        if (entry.where != where || !entry.is_file) continue;
        std::string state = state_of(manifest(), entry, Sources());
        // A file of version 1 only (no form of the update): present is version 1, gone is version 2.
        const bool version_1_only = std::none_of(manifest().begin(), manifest().end(), [&](const manifest_entry& e) {
          return e.is_file && e.where == where && e.steps.count("update");
        });
        if (version_1_only) state = state == "absent" ? "update" : "install";
        if (state == "repair" || state == "change") state = "update";
        sides.insert(state);
      }
    }
    return sides.size() == 1 ? *sides.begin() : "";
  }
};

TEST_F(KillSweep, AKilledFreshInstallationIsWholeOrLeavesTheRepairThatCompletesIt) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  const std::vector<unsigned> pushes = Pushes(false);
  ASSERT_GE(pushes.size(), 5u) << "every file of version 1 is pushed";
  for (const unsigned k : Sampled(pushes)) {
    SCOPED_TRACE("killed before change " + std::to_string(k));
    ASSERT_NO_FATAL_FAILURE(NewMachine());
    EXPECT_NE(Run(kSilentSfx, false, {"DORAD_CRASH_AT=" + std::to_string(k)}), 0u);
    ASSERT_TRUE(Restart());
    if (Differences("install").empty() && ProgramVersion() == std::to_wstring(0x190307D0)) continue;
    EXPECT_NE(ProgramVersion(), std::to_wstring(0x190307D0)) << "setup.ini names a version the files are not at";
    std::wstring repair;
    ASSERT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                     L"PxRepair", repair))
        << Differences("install");
    // The repair entry's own command line, with the setup part's programs where it names them.
    LinkSetupPrograms();
    const PROCESS_INFORMATION started = plx::testing::start_program(repair);
    ASSERT_NE(started.hProcess, nullptr);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hProcess);
    if (code == kNotBuilt) GTEST_SKIP() << "this build does not repair yet (exit code 50)";
    EXPECT_EQ(code, 0u) << EngineLog();
    EXPECT_EQ(Differences("install"), "");
    EXPECT_EQ(ProgramVersion(), std::to_wstring(0x190307D0));
    EXPECT_EQ(StagingFiles(), std::vector<std::string>{});
  }
}

// A copy of a saved installed machine starts, runs the product's service, and an update on it makes the
// changes the same update makes on a machine just installed, and reaches version 2 alike.
TEST_F(KillSweep, ACopyOfASavedMachineStartsAndUpdatesAsTheOriginal) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(Install(), 0u) << EngineLog();
  LinkSetupPrograms();
  ASSERT_TRUE(ServiceRunning());
  const fs::path original_log = Work() / "original-changes.log";
  const DWORD code = Run(L"/instop:update_program", true, {"DORAD_CHANGE_LOG=" + original_log.string()});
  if (code == kNotBuilt) GTEST_SKIP() << "this build does not update yet (exit code 50)";
  ASSERT_EQ(code, 0u) << EngineLog();
  ASSERT_EQ(Differences("update"), "");

  ASSERT_NO_FATAL_FAILURE(NewMachine());
  ASSERT_EQ(Install(), 0u) << EngineLog();
  LinkSetupPrograms();
  const fs::path installed = SaveMachine();
  ASSERT_NO_FATAL_FAILURE(InstalledMachine(installed));
  EXPECT_TRUE(ServiceRunning());
  // The copy is the installation, not the updated original.
  EXPECT_EQ(Differences("install"), "");
  EXPECT_EQ(ProgramVersion(), std::to_wstring(0x190307D0));
  const fs::path copy_log = Work() / "copy-changes.log";
  ASSERT_EQ(Run(L"/instop:update_program", true, {"DORAD_CHANGE_LOG=" + copy_log.string()}), 0u) << EngineLog();
  EXPECT_EQ(Differences("update"), "");
  EXPECT_EQ(ProgramVersion(), std::to_wstring(0x190307D1));
  EXPECT_EQ(ChangeShapes(copy_log), ChangeShapes(original_log));
  EXPECT_EQ(CommitPushes(copy_log), CommitPushes(original_log));
}

// The update's kill points in shards (every kShards-th point each), so that they run side by side, each
// shard well inside ctest's bound (the end of the run refreshes the remote configuration through the
// service's client library, whose changes are kill points too).
constexpr unsigned kShards = 12;

class UpdateKillSweep : public KillSweep, public ::testing::WithParamInterface<unsigned> {};

TEST_P(UpdateKillSweep, AKilledUpdateLeavesOneSideAndTheNextUpdateCompletesVersionTwo) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(Install(), 0u) << EngineLog();
  LinkSetupPrograms();
  // Every run starts from a copy of this one installation, the clean run that numbers the changes too.
  ASSERT_TRUE(ServiceRunning());
  const fs::path installed = SaveMachine();
  ASSERT_NO_FATAL_FAILURE(InstalledMachine(installed));
  const std::vector<unsigned> pushes = Pushes(true);
  if (pushes.empty()) GTEST_SKIP() << "this build does not update yet (exit code 50)";
  ASSERT_GE(pushes.size(), 3u) << "readme.txt, tool.exe and new.txt are pushed";
  const product_places places;
  // The files of version 1 that version 2 changes or removes: one side as a set.
  const std::vector<std::wstring> changed = {places.program + L"\\readme.txt", places.program + L"\\tool.exe",
                                             places.program + L"\\old.txt"};
  ASSERT_NE(window_, 0u) << "the commit pushes its two stores after the files";
  // Every push of the commit and every change after the last one to the end of the run, but log writes.
  std::set<unsigned> kills(pushes.begin(), pushes.end());
  for (unsigned k = pushes.back() + 1; k <= changes_; ++k) {
    if (!log_writes_.count(k)) kills.insert(k);
  }
  kills.insert(window_);
  std::printf("update sweep: %zu kill points over %u changes (last push at %u), shard %u of %u\n", kills.size(),
              changes_, pushes.back(), GetParam() + 1, kShards);
  unsigned index = 0;
  for (const unsigned k : kills) {
    if (index++ % kShards != GetParam()) continue;
    SCOPED_TRACE("killed before change " + std::to_string(k));
    ASSERT_NO_FATAL_FAILURE(InstalledMachine(installed));
    EXPECT_NE(Run(L"/instop:update_program", true, {"DORAD_CRASH_AT=" + std::to_string(k)}), 0u);
    ASSERT_TRUE(Restart());

    const std::string side = SideOf(changed);
    EXPECT_NE(side, "") << "the files are mixed:\n" << Differences("install") << "--\n" << Differences("update");
    if (k == window_) {
      // Inside the two-store window: every file this update replaced at once is back at version 1 (none is
      // scheduled for a restart in this run).
      EXPECT_EQ(side, "install") << "killed between the two stores' pushes\n" << Differences("install");
    }
    // Each value is its version 1 or its version 2 form.
    for (const manifest_entry& entry : manifest()) {
      if (entry.is_file) continue;
      const std::string state = state_of(manifest(), entry, Sources());
      EXPECT_TRUE(state == "install" || state == "update" || (state == "absent" && !entry.steps.count("install")))
          << platform::to_utf8(entry.name) << ": " << state;
    }
    // setup.ini moves with the files: it names the version they are at.
    if (side == "install") {
      EXPECT_EQ(ProgramVersion(), std::to_wstring(0x190307D0));
    } else if (side == "update") {
      EXPECT_EQ(ProgramVersion(), std::to_wstring(0x190307D1));
    }
    // Staged copies of the interrupted commit may still lie beside their targets after the restart; the
    // run that completes the update leaves none.
    if (!StagingFiles().empty()) std::printf("staged copies after the restart (K=%u): %zu\n", k, StagingFiles().size());

    ASSERT_EQ(Run(L"/instop:update_program", true), 0u) << EngineLog();
    EXPECT_EQ(Differences("update"), "");
    EXPECT_EQ(ProgramVersion(), std::to_wstring(0x190307D1));
    EXPECT_EQ(StagingFiles(), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, UpdateKillSweep, ::testing::Range(0u, kShards));

}  // namespace
}  // namespace plx::e2e
