// Power requests: privilege checks, the pending-shutdown state and the machine's power.log.
#include "platform/machine/power/power.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include <json/reader.h>
#include <json/writer.h>

#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/security/security.h"
#include "platform/machine/detail/host_file_lock.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/gui/detail/session_windows.h"
#include "platform/gui/detail/window_table.h"
#include "platform/processes/processes.h"
#include "platform/gui/messages/window_messages.h"
#include "platform/base/wide.h"

namespace {

namespace fs = std::filesystem;
using plx::platform::current_machine;

// Serialises the pending check and the log append across the machine's processes.
class power_lock : public plx::platform::detail::host_file_lock {
 public:
  // The lock file sits beside the pending file instead of being it, because the pending file is
  // deleted and recreated. The path is taken when the guard is built, so each guard belongs to the
  // machine attached at that moment.
  power_lock() : host_file_lock(current_machine().root() / ".power.lock") {}
};

fs::path pending_file() { return current_machine().root() / "power_pending"; }

// The pending file holds the boot id it was started in: a new boot ends what the old one had pending.
bool pending_locked() {
  // A missing or empty file counts as not pending. Callers must hold a power_lock.
  std::ifstream in(pending_file());
  std::string boot;
  return in && std::getline(in, boot) && boot == current_machine().boot_id();
}

// Needs the power_lock that the caller used for its pending_locked() check; otherwise two
// processes could both find nothing pending and both start a shutdown.
void set_pending_locked(bool pending) {
  std::error_code ec;
  if (!pending) {
    fs::remove(pending_file(), ec);
    return;
  }
  // Truncation replaces an id left by an earlier boot. The temporary stream closes at the end of
  // this statement, so the id is on file before the caller releases the lock.
  std::ofstream(pending_file(), std::ios::trunc) << current_machine().boot_id() << "\n";
}

// Call with a power_lock held, so that lines of two processes do not interleave. The blocked
// fields are written only for a refused request; recorded_power_requests() reads their absence as
// false and an empty text.
void append_locked(const plx::platform::power_request& r) {
  Json::Value line;
  line["api"] = plx::platform::to_utf8(r.api);
  line["kind"] = plx::platform::to_utf8(r.kind);
  line["flags"] = r.flags;
  line["reason"] = r.reason;
  line["message"] = plx::platform::to_utf8(r.message);
  line["timeout"] = r.timeout;
  if (r.blocked) {
    line["blocked"] = true;
    line["blocked_reason"] = plx::platform::to_utf8(r.blocked_reason);
  }
  Json::StreamWriterBuilder b;
  // Without indentation the writer puts the whole object on one line, which the line-by-line
  // reader relies on. A line break inside a message is escaped as \n and does not split the
  // record.
  b["indentation"] = "";
  std::ofstream out(current_machine().root() / "power.log", std::ios::app | std::ios::binary);
  out << Json::writeString(b, line) << "\n";
}

// Null and empty both mean this machine. With the computer name DORAD-PC, "\\dorad-pc" loses its
// two backslashes and then matches regardless of case.
bool is_local(LPCWSTR machine_name) {
  if (!machine_name || !*machine_name) return true;
  std::wstring_view n(machine_name);
  if (n.starts_with(L"\\\\")) n.remove_prefix(2);
  return plx::platform::iequals(n, current_machine().profile().computer_name);
}

DWORD shutdown_level_of(DWORD pid) {
  using namespace plx::platform::detail;
  auto mapping = kernel();
  kernel_lock lock(*mapping);
  // The pointer leads into the shared region, so the level is read while the kernel lock is held.
  // A process that is no longer listed gets the default level.
  const shared_process* p = find_process(lock.region(), static_cast<std::int32_t>(pid));
  return p ? p->shutdown_level : k_default_shutdown_level;
}

// Asks the session's windows, highest shutdown level first; the reason of the first that refuses.
std::optional<std::wstring> refusal(bool logoff) {
  using namespace plx::platform::detail;
  std::vector<session_window> windows = session_windows();
  std::vector<std::pair<DWORD, session_window>> ordered;
  // The pid argument is evaluated before the pair is constructed, so moving w in the same call is
  // harmless. Reading each level once up front also keeps the sort keys fixed while other
  // processes run.
  for (session_window& w : windows) ordered.emplace_back(shutdown_level_of(w.pid), std::move(w));
  // Stable, so windows of equal level keep the order session_windows() gave them: levels 0x280,
  // 0x300, 0x280 are asked as second, first, third.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const LPARAM lparam = logoff ? ENDSESSION_LOGOFF : 0;
  for (const auto& [level, w] : ordered) {
    LRESULT answer = 1;
    // A window of the calling thread is called directly, as this thread could not serve a socket
    // request while waiting for its own answer.
    const std::optional<created_window> own = find_created_window(w.handle);
    if (own && own->thread == GetCurrentThreadId()) {
      answer = SendMessageW(w.handle, WM_QUERYENDSESSION, 0, lparam);
    } else if (!deliver_to_remote(w, true, WM_QUERYENDSESSION, 0, lparam, &answer)) {
      // Gone or hung (other threads of this process too go through the socket, which bounds the wait): it
      // does not hold the session.
      continue;
    }
    // Nonzero agrees to the end of the session. Only an explicit 0 refuses, and the windows
    // further down the order are then not asked.
    if (answer != 0) continue;
    // The reason as the window holds it now: it may have registered it while answering.
    if (const std::optional<created_window> own = find_created_window(w.handle)) return own->block_reason.value_or(L"");
    // For a window of another process the list is fetched again, because w is a copy made before
    // the question was sent.
    for (const session_window& now : session_windows()) {
      if (now.handle == w.handle) return now.block_reason.value_or(L"");
    }
    // The window vanished after refusing: its refusal still stands, with the reason known from the
    // first listing.
    return w.block_reason.value_or(L"");
  }
  // No value means nobody refused. A refusal without a registered reason is an empty string, so
  // callers must test the optional and not the text.
  return std::nullopt;
}

// The common path of the shutdown functions; returns the Windows error.
DWORD request(LPCWSTR machine_name, plx::platform::power_request r, bool needs_privilege, bool starts_pending,
              bool ask_windows = false) {
  // The checks run from cheapest to most intrusive: a wrong machine or a missing privilege is
  // reported before any window is disturbed or anything is logged.
  if (!is_local(machine_name)) return ERROR_BAD_NETPATH;
  if (needs_privilege && !plx::platform::token_privilege_enabled(SE_SHUTDOWN_NAME)) return ERROR_PRIVILEGE_NOT_HELD;
  if (ask_windows) {
    {
      // The inner block ends this guard before the windows are asked. Checking here spares them
      // the question when the request is bound to fail.
      power_lock guard;
      if (pending_locked()) return ERROR_SHUTDOWN_IN_PROGRESS;
    }
    // Asked without the lock: the windows' processes may use the power functions while they answer.
    if (std::optional<std::wstring> reason = refusal(r.kind == L"logoff")) {
      r.blocked = true;
      r.blocked_reason = std::move(*reason);
      // A refused request is still logged below and returns ERROR_SUCCESS, but leaves nothing for
      // AbortSystemShutdownW to cancel.
      starts_pending = false;
    }
  }
  power_lock guard;
  // Checked again because another process may have started a shutdown while the windows were
  // answering. From here the check, the pending mark and the log line happen under one lock.
  if (pending_locked()) return ERROR_SHUTDOWN_IN_PROGRESS;
  if (starts_pending) set_pending_locked(true);
  append_locked(r);
  return ERROR_SUCCESS;
}

// Turns an error code into the BOOL convention; on success the thread's last error is left alone.
BOOL result(DWORD error) {
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL WINAPI ExitWindowsEx(UINT flags, DWORD reason) {
  plx::platform::power_request r;
  r.api = L"ExitWindowsEx";
  r.flags = flags;
  r.reason = reason;
  // EWX_LOGOFF is 0 and cannot be tested as a bit, so logoff is what remains when no other kind
  // matches. Restart is tested first: EWX_REBOOT | EWX_POWEROFF is recorded as a restart.
  if (flags & EWX_REBOOT) r.kind = L"restart";
  else if (flags & (EWX_SHUTDOWN | EWX_POWEROFF)) r.kind = L"shutdown";
  else r.kind = L"logoff";
  return result(request(nullptr, r, r.kind != L"logoff", false, (flags & EWX_FORCE) == 0));
}

BOOL WINAPI InitiateSystemShutdownExW(LPWSTR machine_name, LPWSTR message, DWORD timeout, BOOL force_apps_closed,
                                      BOOL reboot_after_shutdown, DWORD reason) {
  // The limit is 3650 days of 86400 seconds and is itself still accepted.
  if (timeout > 315360000) return result(ERROR_INVALID_PARAMETER);  // Windows' limit: ten years
  plx::platform::power_request r;
  r.api = L"InitiateSystemShutdownExW";
  r.kind = reboot_after_shutdown ? L"restart" : L"shutdown";
  r.flags = force_apps_closed ? 1u : 0u;
  r.reason = reason;
  r.message = message ? message : L"";
  r.timeout = timeout;
  return result(request(machine_name, r, true, true));
}

DWORD WINAPI InitiateShutdownW(LPWSTR machine_name, LPWSTR message, DWORD grace_period, DWORD flags, DWORD reason) {
  if (grace_period > 315360000) return ERROR_INVALID_PARAMETER;
  plx::platform::power_request r;
  r.api = L"InitiateShutdownW";
  r.kind = (flags & SHUTDOWN_RESTART) ? L"restart" : L"shutdown";
  r.flags = flags;
  r.reason = reason;
  r.message = message ? message : L"";
  r.timeout = grace_period;
  // Returns the error code directly, without result(), so the last error is not part of this
  // function's contract.
  return request(machine_name, r, true, true, (flags & SHUTDOWN_FORCE_OTHERS) == 0);
}

BOOL WINAPI AbortSystemShutdownW(LPWSTR machine_name) {
  if (!is_local(machine_name)) return result(ERROR_BAD_NETPATH);
  if (!plx::platform::token_privilege_enabled(SE_SHUTDOWN_NAME)) return result(ERROR_PRIVILEGE_NOT_HELD);
  power_lock guard;
  // Check and removal share one guard, so of two simultaneous aborts only one succeeds. A shutdown
  // left from an earlier boot counts as none.
  if (!pending_locked()) return result(ERROR_NO_SHUTDOWN_IN_PROGRESS);
  set_pending_locked(false);
  plx::platform::power_request r;
  r.api = L"AbortSystemShutdownW";
  r.kind = L"abort";
  append_locked(r);
  return TRUE;
}

namespace plx::platform {

std::vector<power_request> recorded_power_requests() {
  std::vector<power_request> out;
  power_lock guard;
  // A log that does not exist yet yields an empty list, as the first getline fails.
  std::ifstream in(current_machine().root() / "power.log", std::ios::binary);
  std::string line;
  Json::CharReaderBuilder b;
  while (std::getline(in, line)) {
    Json::Value v;
    std::string errors;
    std::istringstream s(line);
    // A line that is not a JSON object is skipped, and the rest of the log is still returned.
    if (!Json::parseFromStream(b, s, &v, &errors) || !v.isObject()) continue;
    power_request r;
    r.api = from_utf8(v["api"].asString());
    r.kind = from_utf8(v["kind"].asString());
    r.flags = v["flags"].asUInt();
    r.reason = v["reason"].asUInt();
    r.message = from_utf8(v["message"].asString());
    r.timeout = v["timeout"].asUInt();
    // Fields absent from the line read as null, which converts to false, 0 or an empty string.
    r.blocked = v["blocked"].asBool();
    r.blocked_reason = from_utf8(v["blocked_reason"].asString());
    out.push_back(std::move(r));
  }
  return out;
}

bool shutdown_pending() {
  power_lock guard;
  return pending_locked();
}

}  // namespace plx::platform
