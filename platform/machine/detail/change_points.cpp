/*
 * Lets a test kill, hold or log the process at a chosen change to the machine. The settings are
 * read once into a process-wide object, and before_change takes each announced change through
 * three steps in a fixed order: count it towards the kill, hold the thread, write the log line. A
 * change that is killed or still held is therefore not in the log yet. With nothing set, a call
 * returns before it builds any text.
 */
#include "platform/machine/detail/change_points.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/machine/environment/environment.h"
#include "platform/objects/objects.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

// A value that is missing, empty or too long in the Windows environment falls back to the host's.
// A text of 4096 characters makes the call return 4097, the size it needs, and so is passed over.
std::string setting(const wchar_t* name, const char* host_name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(std::size(buffer)));
  if (n > 0 && n < std::size(buffer)) return to_utf8(std::wstring(buffer, n));
  const char* host = std::getenv(host_name);
  return host ? host : "";
}

// The texts of a "|"-separated list, empty ones left out.
std::vector<std::string> split_texts(const std::string& list) {
  std::vector<std::string> texts;
  // For "a||b" the bars are found at 1 and 2 and the end at 4: "a" and "b" are kept, and the empty
  // text between the bars is dropped.
  for (std::size_t from = 0; from <= list.size();) {
    const std::size_t bar = std::min(list.find('|', from), list.size());
    if (bar > from) texts.push_back(list.substr(from, bar - from));
    from = bar + 1;
  }
  return texts;
}

struct change_points {
  unsigned long long crash_at = 0;  // 0: never
  std::string crash_match;          // empty: every change counts, else those whose line ends with it
  std::vector<std::string> hold_matches;  // empty: nothing holds
  std::wstring hold_event;
  int log = -1;
  std::atomic<unsigned long long> count{0};
  std::mutex write_lock;

  change_points() {
    const std::string k = setting(L"DORAD_CRASH_AT", "DORAD_CRASH_AT");
    if (!k.empty()) crash_at = std::strtoull(k.c_str(), nullptr, 10);
    crash_match = setting(L"DORAD_CRASH_MATCH", "DORAD_CRASH_MATCH");
    hold_event = from_utf8(setting(L"DORAD_HOLD_EVENT", "DORAD_HOLD_EVENT"));
    if (!hold_event.empty()) hold_matches = split_texts(setting(L"DORAD_HOLD_MATCH", "DORAD_HOLD_MATCH"));
    const std::string log_path = setting(L"DORAD_CHANGE_LOG", "DORAD_CHANGE_LOG");
    if (!log_path.empty()) log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
};

change_points& points() {
  // Never destroyed: changes may come during exit. Reading the settings keeps the caller's last error.
  static change_points* p = [] {
    const DWORD error = GetLastError();
    auto* made = new change_points();
    SetLastError(error);
    return made;
  }();
  return *p;
}

// Sets "<name>-held" and waits for "<name>-go", when the test made both; the caller's last error stays.
void hold(const std::wstring& name) {
  const DWORD error = GetLastError();
  const HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L"-held").c_str());
  const HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, (name + L"-go").c_str());
  // "held" is set before the wait, as the test needs that signal to know when to set "go".
  if (held && go && SetEvent(held)) WaitForSingleObject(go, INFINITE);
  if (held) CloseHandle(held);
  if (go) CloseHandle(go);
  SetLastError(error);
}

}  // namespace

bool change_points_active() {
  const change_points& p = points();
  return p.crash_at || p.log >= 0 || !p.hold_matches.empty();
}

void before_change(const char* call, std::wstring_view what) {
  change_points& p = points();
  if (!change_points_active()) return;
  std::string line = std::string(call) + "\t" + to_utf8(what);
  if (p.crash_at && (p.crash_match.empty() || line.ends_with(p.crash_match))) {
    // The increment is atomic, so with K = 3 just one thread sees the count reach 3, however many
    // announce changes at once.
    if (++p.count == p.crash_at) ::kill(::getpid(), SIGKILL);
  }
  const bool in_registry_transaction = std::string_view(call).starts_with("Reg");
  for (const std::string& match : p.hold_matches) {
    if (!in_registry_transaction && line.ends_with(match)) {
      hold(p.hold_event);
      // One hold for a change, even when several texts match its line.
      break;
    }
  }
  if (p.log < 0) return;
  // Added only now: the matches above compare the end of the line, which a newline would hide.
  line += "\n";
  const std::lock_guard<std::mutex> g(p.write_lock);
  (void)!::write(p.log, line.data(), line.size());
}

}  // namespace plx::platform::detail
