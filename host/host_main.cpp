// The setup host program "mervik.exe": prepares the process (heap options, the log file, the settings
// module's folders, the crash guard) and hands the run to the engine, whose result is its exit code.
#include <memory>
#include <string>

#include "base/environment/os_version.h"
#include "base/files/directories/directories.h"
#include "base/lifetime/dll_unload.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "guard/crashguard/global_module_holder.h"
#include "host/crash_guard_setup.h"
#include "host/engine_calls.h"
#include "host/host_log_site.h"
#include "host/host_switches.h"
#include "host/settings_configuration.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/processes/processes.h"
#include "platform/base/types.h"
#include "platform/network/sockets/winsock.h"
#include "script/command_line/command_line.h"
#include "settings/product_paths/product_paths.h"

PLX_EXPORT_ORDINAL("on_dorad_dll_unload", 3, on_dorad_dll_unload);

namespace plx::dolbrack {

namespace {

log::LogSite Site(int line) { return HostSite("1F6B8D20", line); }

// The host's own copy of the crash guard, made before anything asks for it and released by static destruction.
crashguard::GlobalModuleHolder& HostCrashGuardCopy() {
  static crashguard::GlobalModuleHolder holder;
  return holder;
}

constexpr std::int64_t k_max_log_size = 0x400000;
constexpr int k_flush_level = 7;

// Winsock for the whole process, started before wWinMain.
struct WinsockStartup {
  WinsockStartup() {
    WSADATA data{};
    result = WSAStartup(0x0002, &data);
  }
  ~WinsockStartup() {
    if (result == 0) WSACleanup();
  }
  int result = -1;
};
const WinsockStartup winsock;

void SetHeapOptions() {
  HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0);
  if (environment::os_version::is_windows_xp()) {
    ULONG low_fragmentation = 2;
    HeapSetInformation(GetProcessHeap(), HeapCompatibilityInformation, &low_fragmentation, sizeof(low_fragmentation));
  }
}

void ConfigureLog(const HostLogFile& file) {
  const std::shared_ptr<log::ILogger> logger = log::GetLogModule();
  if (!logger) return;
  logger->SetLogFile(file.path.c_str(), k_max_log_size, file.file_level);
  logger->SetFlushLevel(k_flush_level);
}

}  // namespace

}  // namespace plx::dolbrack

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  using namespace plx;
  using namespace plx::dolbrack;
  (void)HostCrashGuardCopy();
  SetHeapOptions();
  mervik::CommandLine command_line;
  command_line.Parse(GetCommandLineW(), true);
  ConfigureLog(ChooseHostLogFile(command_line, ProductLogFolder()));
  log::Info(Site(__LINE__), "--");
  log::Info(Site(__LINE__), "START: Dorad installer/updater");

  const SettingsFolders folders = ChooseSettingsFolders(command_line, HostProgramFile(), ProductDataFolder());
  ConfigureSettingsModule(HostSettingsConfig(folders.data, folders.program));

  files::create_directories(ProductLogFolder());
  std::shared_ptr<crashguard::ICrashGuardModule> guard = InstallCrashGuard();

  const std::int32_t exit_code = RunSetupEngine();

  log::Info(Site(__LINE__), "END: Dorad installer/updater, return code {}", exit_code);
  log::Info(Site(__LINE__), "--");
  ReleaseCrashGuard(guard);
  return exit_code;
}
