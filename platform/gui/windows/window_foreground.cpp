// The session's foreground record and the rules for taking it. The record is the file
// <machine root>/windows/foreground-<session>: the foreground window (its process's id and start time and
// its handle there), the process that made the last input event, and the process the foreground's owner let
// take it; each access holds the file's lock.
#include "platform/gui/windows/window_foreground.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/base/errors.h"
#include "platform/gui/detail/session_windows.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/window_objects.h"
#include "platform/machine/machine.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/objects/handles.h"
#include "platform/processes/processes.h"

using namespace plx::platform::detail;

namespace {

namespace fs = std::filesystem;

struct process_key {
  std::uint32_t pid = 0;
  std::uint32_t reserved = 0;
  std::uint64_t start = 0;
  bool operator==(const process_key&) const = default;
};

struct record {
  process_key foreground;
  std::uint64_t foreground_handle = 0;  // in its own process; 0: none
  process_key last_input;
  std::uint32_t allowed = 0;  // a process id, ASFW_ANY, or 0 for none
  std::uint32_t reserved = 0;
};

// The window this process made the foreground last: only its end needs the record.
std::atomic<HWND> g_taken{nullptr};

process_key self() { return {GetCurrentProcessId(), 0, self_start_ticks()}; }

DWORD own_session() {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return session;
}

// Runs `use` on the record under its lock; a change is written back when `use` answers true.
template <typename Use>
void with_record(Use use) {
  const fs::path folder = plx::platform::current_machine().root() / "windows";
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path file = folder / ("foreground-" + std::to_string(own_session()));
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  record r{};
  if (fd < 0) {
    use(r);
    return;
  }
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  if (::pread(fd, &r, sizeof(r), 0) != static_cast<ssize_t>(sizeof(r))) r = record{};
  if (use(r)) (void)!::pwrite(fd, &r, sizeof(r), 0);
  ::close(fd);  // releases the lock
}

// Whether the recorded foreground window is still there.
bool holds(const record& r) {
  if (!r.foreground_handle) return false;
  const auto handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(r.foreground_handle));
  if (r.foreground == self()) {
    const std::optional<created_window> w = find_created_window(handle);
    return w && !w->destroying;
  }
  if (!process_alive(static_cast<std::int32_t>(r.foreground.pid), r.foreground.start)) return false;
  for (const session_window& w : session_windows()) {
    if (w.pid == r.foreground.pid && w.start == r.foreground.start && w.owner_handle == handle) return true;
  }
  return false;
}

// `in_front`: GetForegroundWindow answered a window before the record was locked (it takes the lock itself).
bool allowed_by_rules(const record& r, bool in_front) {
  const process_key me = self();
  if (holds(r)) {
    if (r.foreground == me) return true;
  } else if (!in_front) {
    return true;  // nobody's window is in front
  }
  if (r.last_input == me) return true;
  return r.allowed == ASFW_ANY || (r.allowed != 0 && r.allowed == me.pid);
}

}  // namespace

namespace plx::platform::detail {

bool may_take_foreground() {
  const bool in_front = GetForegroundWindow() != nullptr;
  bool may = false;
  with_record([&](record& r) {
    may = allowed_by_rules(r, in_front);
    return false;
  });
  return may;
}

void take_foreground(HWND window) {
  g_taken = window;
  record before{};
  with_record([&](record& r) {
    before = r;
    r.foreground = self();
    r.foreground_handle = reinterpret_cast<std::uintptr_t>(window);
    r.allowed = 0;
    return true;
  });
  // The published records carry the mark (platform/gui/detail/session_windows.h).
  const bool same = before.foreground == self() && before.foreground_handle == reinterpret_cast<std::uintptr_t>(window);
  if (before.foreground_handle && !same) {
    foreground_left(before.foreground.pid, before.foreground.start, before.foreground_handle);
  }
  republish_window(window);
}

void drop_foreground(HWND window) {
  if (!window || g_taken.load() != window) return;
  g_taken = nullptr;
  with_record([&](record& r) {
    if (!(r.foreground == self()) || r.foreground_handle != reinterpret_cast<std::uintptr_t>(window)) return false;
    r.foreground_handle = 0;
    return true;
  });
}

bool holds_foreground(HWND window) {
  bool holds = false;
  with_record([&](record& r) {
    holds = r.foreground == self() && r.foreground_handle == reinterpret_cast<std::uintptr_t>(window);
    return false;
  });
  return holds;
}

HWND session_foreground() {
  record copy{};
  with_record([&](record& r) {
    copy = r;
    return false;
  });
  if (!copy.foreground_handle) return nullptr;
  const auto handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(copy.foreground_handle));
  if (copy.foreground == self()) {
    const std::optional<created_window> w = find_created_window(handle);
    return w && !w->destroying ? handle : nullptr;
  }
  if (!process_alive(static_cast<std::int32_t>(copy.foreground.pid), copy.foreground.start)) return nullptr;
  for (const session_window& w : session_windows()) {
    if (w.pid == copy.foreground.pid && w.start == copy.foreground.start && w.owner_handle == handle) return w.handle;
  }
  return nullptr;
}

void note_input_made() {
  with_record([](record& r) {
    if (r.last_input == self()) return false;
    r.last_input = self();
    return true;
  });
}

}  // namespace plx::platform::detail

BOOL WINAPI SetForegroundWindow(HWND window) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w || w->destroying) return FALSE;
  const HWND top = root_of(window);
  if (!may_take_foreground()) return FALSE;
  if (w->thread == GetCurrentThreadId()) {
    activate_window(top, WA_ACTIVE);  // takes the foreground as it activates
  }
  take_foreground(top);
  place_in_z_order(top, nullptr, false, true);
  return TRUE;
}

BOOL WINAPI AllowSetForegroundWindow(DWORD process_id) {
  if (process_id != ASFW_ANY) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (!process) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    CloseHandle(process);
  }
  const bool in_front = GetForegroundWindow() != nullptr;
  bool granted = false;
  with_record([&](record& r) {
    granted = allowed_by_rules(r, in_front);
    if (granted) r.allowed = process_id;
    return granted;
  });
  if (!granted) SetLastError(ERROR_ACCESS_DENIED);
  return granted ? TRUE : FALSE;
}
