// The programs an engine run starts for the interactive user at its end, each as its entry asks: directly,
// un-elevated as the desktop's user, or once in every user session; and the small start functions behind it.
//
// An entry that is to run un-elevated or for all users never falls back to a plain start, which would run it
// elevated as the engine: when its start fails, the failure is logged and reported through `Run`'s result.
// Only `Plain` entries and entries of a mode the queue does not know are started plainly.
//
// Every log line uses the component "system". Thread safety: the queue belongs to the engine's main flow on
// one thread; the free functions may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"

namespace System {

enum class LaunchMode : std::uint32_t { Plain = 0, NonElevated = 1, ForAllUsers = 2 };

class LaunchQueue {
 public:
  struct Entry {
    std::wstring path;
    std::wstring arguments;
    bool wait = false;
    LaunchMode mode = LaunchMode::Plain;
    // The signature kinds the program must carry when it is started (none: no check).
    std::optional<std::uint32_t> signature_kinds;
  };

  virtual ~LaunchQueue() = default;

  // With `signature_kinds`, the program's signature is checked right before its start, and a program that
  // fails it is not started (nor its exit code taken).
  void Add(const std::wstring& path, const std::wstring& arguments, bool wait, LaunchMode mode,
           std::optional<std::uint32_t> signature_kinds = std::nullopt);
  // Starts every entry in order and empties the queue; `exit_code` receives the code of the last entry waited
  // for. True when every entry was started.
  bool Run(DWORD* exit_code = nullptr);

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// 0 on success, else the Win32 error of the start.
DWORD CreateProcessAndWait(const wchar_t* command_line, DWORD* exit_code = nullptr);
// Starts the command line under every running explorer.exe; true when it started at least once.
bool ExecNonElevated(const std::wstring& command_line, DWORD* exit_code = nullptr);
// Once in every user session, not waited for; true when no session's start failed (also with nobody there).
// Once in every user session, not waited for; true when no session's start failed (also with nobody there).
bool ExecForAllUsers(const std::wstring& command_line);
bool ExecViaDesktopShell(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                         const std::wstring& operation);
bool IsServiceAccount();
bool GetLogicalDrivesWithType(std::vector<std::pair<std::wstring, DWORD>>& drives);

}  // namespace System
