// machine: inspect and change the simulated machine named by DORAD_MACHINE_ROOT (./machine when unset).
//
//   machine init                 create the machine if needed and print its root
//   machine reg <reg.exe args>   query, add, delete and export registry keys as reg.exe does
//   machine path <windows path>  print the host path a Windows path maps to
//   machine security <windows path> <SDDL>
//                                set a file's or folder's owner, group and access list from an SDDL text,
//                                as an administrator's program sets them
//   machine restart              reboot: boot-execute programs, pending file operations, new boot (of the
//                                boot configuration's one-time or default entry, in its Safe Mode)
//   machine logon                an administrator's logon: the RunOnce values of HKLM, then of the user
//   machine processes            list the machine's running processes
//   machine run <command line>   start a program of the machine with that exact command line, wait for it
//                                and print its 32-bit exit code ("exit code 0x..."), which a host exit
//                                status cannot carry
//   machine windows              list the session's top-level windows
//   machine screenshot [WINDOW] FILE
//                                write a window's picture (or the screen's) as PNG
//   machine click WINDOW X Y|QUERY [--double|--right]
//                                click a point of the window's client area (or the middle of what its
//                                inspector says QUERY names), the window brought to the front
//   machine key WINDOW KEYS      type keys into the window, brought to the front
//   machine dump WINDOW          print what the window's inspector says it shows
//   machine taskbar              list the taskbar buttons of the session's windows with their progress
//   machine tray                 list the session's notification-area icons
#include <cstdio>
#include <string>
#include <vector>

#include "platform/boot/boot.h"
#include "platform/files/detail/paths.h"
#include "platform/base/errors.h"
#include "platform/machine/sessions/logon.h"
#include "platform/machine/machine.h"
#include "platform/processes/processes.h"
#include "platform/machine/time/time.h"
#include "platform/base/wide.h"
#include "system/processes/security/file_security.h"
#include "tools/machine/reg_command.h"
#include "tools/machine/window_commands.h"

namespace {

using plx::platform::from_utf8;
using plx::platform::to_utf8;

constexpr const char* kUsage =
    "usage: machine init\n"
    "       machine reg query|add|delete|export <reg.exe arguments>\n"
    "       machine path <windows path>\n"
    "       machine security <windows path> <SDDL>\n"
    "       machine restart\n"
    "       machine logon\n"
    "       machine processes\n"
    "       machine run <command line>\n"
    "       machine windows\n"
    "       machine screenshot [WINDOW] FILE\n"
    "       machine click WINDOW X Y [--double | --right]\n"
    "       machine click WINDOW QUERY [--double | --right]\n"
    "       machine key WINDOW KEYS     (text, {ENTER} {ESC} {TAB} {ALT} {BACKSPACE} {F1}..., + for Shift)\n"
    "       machine dump WINDOW\n"
    "       machine taskbar\n"
    "       machine tray\n"
    "  WINDOW: a handle as `machine windows` lists it (PROCESS:HANDLE where several processes have it),\n"
    "          a class or a title\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int cmd_path(const char* windows_path) {
  plx::platform::detail::host_path host;
  const DWORD rc = plx::platform::detail::windows_to_host(from_utf8(windows_path), host);
  if (rc != ERROR_SUCCESS) {
    std::fprintf(stderr, "ERROR: %s\n", to_utf8(plx::platform::system_message(rc)).c_str());
    return 1;
  }
  std::printf("%s\n", host.path.c_str());
  return 0;
}

int cmd_security(const char* windows_path, const char* sddl) {
  if (!plx::systools::SetFileSecurityFromSddl(from_utf8(windows_path), from_utf8(sddl), false)) {
    std::fprintf(stderr, "ERROR: %s\n", to_utf8(plx::platform::system_message(GetLastError())).c_str());
    return 1;
  }
  return 0;
}

int cmd_restart() {
  const plx::platform::restart_report report = plx::platform::restart_machine();
  for (const auto& line : report.boot_execute) std::printf("boot execute: %s\n", to_utf8(line).c_str());
  for (const auto& line : report.renames) std::printf("pending: %s\n", to_utf8(line).c_str());
  std::printf("boot id: %s\n", plx::platform::current_machine().boot_id().c_str());
  return report.ok ? 0 : 1;
}

int cmd_logon() {
  const plx::platform::logon_report report = plx::platform::logon_machine();
  for (const auto& line : report.run_once) std::printf("run once: %s\n", to_utf8(line).c_str());
  return report.ok ? 0 : 1;
}

std::string time_text(std::uint64_t filetime) {
  FILETIME ft{static_cast<DWORD>(filetime), static_cast<DWORD>(filetime >> 32)};
  SYSTEMTIME st{};
  if (!FileTimeToSystemTime(&ft, &st)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute, st.wSecond);
  return text;
}

int cmd_processes() {
  std::printf("%8s %8s  %-19s  %s\n", "PID", "PPID", "STARTED (UTC)", "IMAGE");
  for (const auto& p : plx::platform::list_processes()) {
    std::printf("%8u %8u  %-19s  %s\n", p.pid, p.parent_pid, time_text(p.start_filetime).c_str(),
                p.image.empty() ? "-" : to_utf8(p.image).c_str());
  }
  return 0;
}

int cmd_run(const char* command_line) {
  std::wstring line = from_utf8(command_line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    const DWORD rc = GetLastError();
    std::fprintf(stderr, "ERROR: %s\n", to_utf8(plx::platform::system_message(rc)).c_str());
    return 2;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  std::fflush(stdout);
  std::printf("exit code 0x%X\n", unsigned(code));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  // Asked only for its usage, the tool touches no machine.
  if (command == "--help" && argc == 2) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "init" && argc == 2) {
    std::printf("%s\n", plx::platform::current_machine().root().c_str());
    return 0;
  }
  if (command == "reg" && argc >= 3) {
    std::vector<std::wstring> wide;
    for (int i = 2; i < argc; ++i) wide.push_back(from_utf8(argv[i]));
    std::vector<wchar_t*> wide_argv;
    for (auto& w : wide) wide_argv.push_back(w.data());
    return run_reg_command(static_cast<int>(wide_argv.size()), wide_argv.data());
  }
  if (command == "path" && argc == 3) return cmd_path(argv[2]);
  if (command == "security" && argc == 4) return cmd_security(argv[2], argv[3]);
  if (command == "restart" && argc == 2) return cmd_restart();
  if (command == "logon" && argc == 2) return cmd_logon();
  if (command == "processes" && argc == 2) return cmd_processes();
  if (command == "run" && argc == 3) return cmd_run(argv[2]);
  if (argc >= 3 && std::string(argv[2]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  using window_command = int (*)(int, char**);
  const std::pair<const char*, window_command> window_commands[] = {
      {"windows", cmd_windows}, {"screenshot", cmd_screenshot}, {"click", cmd_click},
      {"key", cmd_key},         {"dump", cmd_dump},     {"taskbar", cmd_taskbar},
      {"tray", cmd_tray}};
  for (const auto& [name, run] : window_commands) {
    if (command != name) continue;
    const int rc = run(argc - 2, argv + 2);
    return rc == 2 ? usage() : rc;
  }
  return usage();
}
