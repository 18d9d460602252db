#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/log/tests/recording_logger.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "platform/machine/power/power.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "system/registry/registry_functions.h"
#include "system/shell/launch_queue.h"
#include "telemetry/stats/mervik_stats.h"
#include "telemetry/installer/tolbin_json_reporter_ex.h"
#include "telemetry/tolbin/translation.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

class InitShutdown : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    process_ = std::make_unique<MervikProcess>();
    process_->state().InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
  }
  void TearDown() override {
    process_.reset();
    machine_test::TearDown();
  }
  // Init, a restart needed and allowed, then Shutdown in `start_mode`.
  void ShutdownNeedingRestart(int start_mode) {
    ASSERT_EQ(process_->Init(), 0u);
    process_->state().start_mode = start_mode;
    process_->state().SetRebootNeeded();
    process_->local_storage()->restart_allowed = true;
    process_->Shutdown();
  }
  std::size_t Logged(const std::string& text, int level) const {
    std::size_t n = 0;
    for (const auto& call : log::testing::calls_snapshot()) {
      const std::string line = call.text.empty() ? platform::to_utf8(call.wide) : call.text;
      if (line == text && call.level == level) ++n;
    }
    return n;
  }

  std::unique_ptr<MervikProcess> process_;
};

TEST_F(InitShutdown, InitWiresTheServicesAndShutdownFreesThem) {
  ASSERT_EQ(process_->Init(), 0u);
  ASSERT_NE(process_->progress(), nullptr);
  ASSERT_NE(process_->local_storage(), nullptr);
  ASSERT_NE(process_->pkg_engine(), nullptr);
  ASSERT_NE(process_->statistics(), nullptr);
  EXPECT_EQ(process_->statistics()->downloader(), process_->download_wrapper());
  ASSERT_NE(process_->telemetry(), nullptr);
  EXPECT_EQ(process_->telemetry()->product_code(), 1);  // brand 1, not the suite
  EXPECT_EQ(process_->telemetry()->storage(), process_->local_storage());
  EXPECT_EQ(process_->state().condition_callback, static_cast<IConditionCallback*>(process_.get()));
  EXPECT_EQ(process_->state().action_callback, static_cast<IActionCallback*>(process_.get()));
  // The process object listens to the hub: adding it again is refused.
  EXPECT_FALSE(process_->progress()->AddListener(process_.get()));

  process_->Shutdown();
  EXPECT_EQ(process_->local_storage(), nullptr);
  EXPECT_EQ(process_->telemetry(), nullptr) << "it reads the storage: it goes with it";
  EXPECT_EQ(process_->progress(), nullptr);
  EXPECT_EQ(process_->pkg_engine(), nullptr);
  EXPECT_NE(process_->download_wrapper(), nullptr);  // the destructor frees the rest
  process_->Shutdown();                              // a second call finds the members empty
}

TEST_F(InitShutdown, ARestartInASelfExtractingStartLeavesAnEmptyMarker) {
  files::create_directories(L"C:\\Sfx");
  process_->state().container_folder = L"C:\\Sfx";
  ShutdownNeedingRestart(3);
  const auto marker = machine().host_c("Sfx/Reboot.txt");
  ASSERT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(std::filesystem::file_size(marker), 0u);
  EXPECT_TRUE(platform::recorded_power_requests().empty());
  EXPECT_EQ(Logged("Reboot: Restarting windows...", log::level::info), 0u);
}

TEST_F(InitShutdown, ARestartInAnOrdinaryStartRestartsWindowsForAnInstallation) {
  ShutdownNeedingRestart(1);
  const auto requests = platform::recorded_power_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].api, L"InitiateSystemShutdownExW");
  EXPECT_EQ(requests[0].kind, L"restart");
  EXPECT_EQ(requests[0].reason, 0x80040002u);
  EXPECT_EQ(requests[0].timeout, 0u);
  EXPECT_EQ(requests[0].flags & 1u, 0u);  // applications are not forced closed
  EXPECT_EQ(Logged("Reboot: Restarting windows...", log::level::info), 1u);
  EXPECT_FALSE(platform::token_privilege_enabled(SE_SHUTDOWN_NAME));
}

TEST_F(InitShutdown, NothingRestartsWithoutALocalStorageOrItsPermission) {
  process_->state().SetRebootNeeded();
  process_->Shutdown();  // never initialised: no local storage
  ASSERT_EQ(process_->Init(), 0u);
  process_->state().SetRebootNeeded();
  process_->Shutdown();  // restart not allowed
  EXPECT_TRUE(platform::recorded_power_requests().empty());
  EXPECT_EQ(Logged("Reboot: Restarting windows...", log::level::info), 0u);
}

TEST_F(InitShutdown, ATokenWithoutTheShutdownPrivilegeLogsTheErrorAndDoesNotRestart) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES removal{};
  removal.PrivilegeCount = 1;
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &removal.Privileges[0].Luid));
  removal.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &removal, 0, nullptr, nullptr));
  CloseHandle(token);

  ShutdownNeedingRestart(1);
  EXPECT_EQ(Logged("Reboot: AdjustProcessPrivilege for SE_SHUTDOWN_NAME has failed.", log::level::error), 1u);
  EXPECT_TRUE(platform::recorded_power_requests().empty());
}

TEST_F(InitShutdown, TheTelemetryProductCodeFollowsTheBrand) {
  using branding::Brand;
  EXPECT_EQ(event_manager::tolbin::MapProductCodeByBrand(1, Brand::dorad, true), 256);
  EXPECT_EQ(event_manager::tolbin::MapProductCodeByBrand(1, Brand::dorad, false), 1);
  EXPECT_EQ(event_manager::tolbin::MapProductCodeByBrand(1, Brand::xal, false), 64);
  EXPECT_EQ(event_manager::tolbin::MapProductCodeByBrand(1, Brand::yelda, false), 500);
  EXPECT_EQ(event_manager::tolbin::MapProductCodeByBrand(1, Brand::tolvar, true), 600);
  for (const Brand brand : {Brand::unknown, Brand::brenna, Brand::pelmor, Brand::placeholder}) {
    EXPECT_THROW(event_manager::tolbin::MapProductCodeByBrand(1, brand, false), exceptions::fatal);
  }
}

// The paths scheduled for deletion at the next restart.
std::vector<std::wstring> ScheduledDeletions() {
  std::vector<std::wstring> pending;
  registry::get_multi_string(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                             L"PendingFileRenameOperations", pending);
  std::vector<std::wstring> deleted;
  for (std::size_t i = 0; i + 1 < pending.size(); i += 2) {
    if (pending[i + 1].empty()) deleted.push_back(pending[i]);
  }
  return deleted;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Whether a path ends with `end` (case-insensitively).
bool Holds(const std::vector<std::wstring>& paths, const std::wstring& end) {
  for (const std::wstring& path : paths) {
    const std::wstring lower = Lower(path);
    if (lower.size() >= end.size() && lower.compare(lower.size() - end.size(), end.size(), Lower(end)) == 0) {
      return true;
    }
  }
  return false;
}

class ObsoleteFiles : public InitShutdown {
 protected:
  void SetUp() override {
    InitShutdown::SetUp();
    for (const char* name : {"setup.ovr", "setup_qis-1.vpx", "ifavo_qis-2.vpx", "vusk-3.vpx", "other.vpx"}) {
      std::filesystem::create_directories(machine().host_c("P/setup"));
      std::ofstream(machine().host_c("P/setup") / name) << "x";
    }
    std::filesystem::create_directories(machine().host_c("Windows/System32/drivers"));
    std::ofstream(machine().host_c("Windows/System32/drivers/plxfs.sys.sum")) << "x";
    std::filesystem::create_directories(machine().host_c("P/evil"));
    std::ofstream(machine().host_c("P/evil/x-1.vpx")) << "x";
  }
  // A package engine whose installed program is of `build`, in a self-extracting start.
  bool Schedule(std::uint32_t build, const std::wstring& product_id) {
    process_->state().start_mode = 2;
    process_->setup_state().setup_ini.product_id = product_id;
    process_->CreatePkgEngine().FindOrCreatePart(L"program")->loaded_installed_version = (9u << 24) | build;
    return process_->ScheduleObsoleteFilesRemoval();
  }
};

TEST_F(ObsoleteFiles, AnOldProgramGenerationHasItsSetupFilesDeletedAtTheNextRestart) {
  ASSERT_TRUE(Schedule(1995, L"qis"));
  const auto deleted = ScheduledDeletions();
  for (const wchar_t* end : {L"\\setup\\setup.ovr", L"\\setup\\dorad.setup", L"\\setup\\setup_qis-1.vpx",
                             L"\\setup\\ifavo_qis-2.vpx", L"\\setup\\vusk-3.vpx", L"\\drivers\\plxfs.sys.sum"}) {
    EXPECT_TRUE(Holds(deleted, end)) << platform::to_utf8(end);
  }
  EXPECT_FALSE(Holds(deleted, L"other.vpx"));
}

TEST_F(ObsoleteFiles, ANewerProgramSchedulesNothing) {
  EXPECT_FALSE(Schedule(1996, L"qis"));
  EXPECT_TRUE(ScheduledDeletions().empty());
}

TEST_F(ObsoleteFiles, AProductIdThatIsNoSafeFileNameSkipsItsTwoMasks) {
  ASSERT_TRUE(Schedule(1995, L"\\..\\..\\evil\\x"));
  const auto deleted = ScheduledDeletions();
  EXPECT_FALSE(Holds(deleted, L"x-1.vpx"));
  EXPECT_FALSE(Holds(deleted, L"setup_qis-1.vpx"));
  EXPECT_TRUE(Holds(deleted, L"\\setup\\setup.ovr"));  // the rest still goes
  EXPECT_TRUE(Holds(deleted, L"\\setup\\vusk-3.vpx"));
}

// A run whose package engine, while detection prepares it, has the run queue a program that exits 3 and is
// waited for.
class QueueingProcess : public MervikProcess {
 public:
  bool PkgGetPartNames(std::vector<std::wstring>& part_types) override {
    if (launch_queue() && !queued) {
      launch_queue()->Add(L"C:\\Tools\\proc_peer.exe", L"exit 3", true, System::LaunchMode::Plain);
      queued = true;
    }
    return MervikProcess::PkgGetPartNames(part_types);
  }
  bool queued = false;
};

TEST_F(InitShutdown, AProgramQueuedWithTheWaitFlagGivesTheRunsExitCode) {
  plx::testing::install_peer(machine().host_c("Tools/proc_peer.exe"));
  QueueingProcess process;
  EXPECT_EQ(process.Run(nullptr, L"mervik.exe /instop:update_program"), 3u);  // the run itself ends 0xA003
  EXPECT_TRUE(process.queued);
  EXPECT_EQ(process.launch_queue(), nullptr);
}

}  // namespace
}  // namespace plx::mervik
