// ProcessLauncher starts one child process from a command line and, when asked, waits for it and collects its
// standard output. A child is given only the handles meant for it: with captured output, the write end of
// its own pipe; two launchers at once never hand each other's pipes on. Waits stay bounded while the
// output is drained: a grandchild that keeps the pipe open, or a child killed mid-output, cannot hold the
// wait past the child's end or the timeout.
//
// When the engine runs as a protected process light and the child inherits handles, the child must be
// started as a protected process of the same level, which needs the antimalware signing level on its file.
//
// Thread safety: a launcher belongs to one thread; IsProtectedProcessLight may be called from any.
#pragma once

#include <string>
#include <vector>

#include "system/processes/launch/process_info.h"

namespace plx::systools {

class ProcessLauncher {
 public:
  // Waits for the end without limit; no window.
  explicit ProcessLauncher(const std::wstring& command_line);
  ProcessLauncher(const std::wstring& command_line, bool show_window, DWORD wait_timeout, ProcessInfo* target);
  // Starts suspended and does not wait, so that the caller can put the child into a job first.
  ProcessLauncher(const std::wstring& command_line, const std::wstring& current_directory, bool show_window,
                  ProcessInfo* target);
  ~ProcessLauncher();
  ProcessLauncher(const ProcessLauncher&) = delete;
  ProcessLauncher& operator=(const ProcessLauncher&) = delete;

  // Collects the child's standard output into `output`.
  void CreatePipes(std::vector<char>& output);
  // The exit code when the launcher waits, else 259 (STILL_ACTIVE).
  DWORD Start();
  // The exit code, or 259 while the process still runs at the timeout.
  DWORD Wait(DWORD timeout);

  static bool IsProtectedProcessLight();

 private:
  void add_protection(ProcThreadAttributeList& attributes, STARTUPINFOEXW& extended, DWORD& flags);
  void drain(DWORD timeout);
  bool read_available();

  ProcessInfo own_;
  ProcessInfo* target_;
  std::wstring command_line_;
  std::wstring current_directory_;
  bool show_window_ = false;
  bool inherit_handles_ = false;
  bool create_suspended_ = false;
  DWORD wait_timeout_ = INFINITE;
  STARTUPINFOW startup_{};
  HANDLE output_read_ = nullptr;
  HANDLE output_write_ = nullptr;
  std::vector<char>* output_ = nullptr;
};

DWORD RunProcessAndWait(const std::wstring& command_line, bool show_window, DWORD timeout);

}  // namespace plx::systools
