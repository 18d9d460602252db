#include "platform/machine/detail/change_points.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

std::string setting(const wchar_t* name, const char* host_name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(std::size(buffer)));
  if (n > 0 && n < std::size(buffer)) return to_utf8(std::wstring(buffer, n));
  const char* host = std::getenv(host_name);
  return host ? host : "";
}

struct change_points {
  unsigned long long crash_at = 0;  // 0: never
  std::string crash_match;          // empty: every change counts, else those whose line ends with it
  int log = -1;
  std::atomic<unsigned long long> count{0};
  std::mutex write_lock;

  change_points() {
    const std::string k = setting(L"DORAD_CRASH_AT", "DORAD_CRASH_AT");
    if (!k.empty()) crash_at = std::strtoull(k.c_str(), nullptr, 10);
    crash_match = setting(L"DORAD_CRASH_MATCH", "DORAD_CRASH_MATCH");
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

}  // namespace

bool change_points_active() {
  const change_points& p = points();
  return p.crash_at || p.log >= 0;
}

void before_change(const char* call, std::wstring_view what) {
  change_points& p = points();
  if (!p.crash_at && p.log < 0) return;
  std::string line = std::string(call) + "\t" + to_utf8(what);
  if (p.crash_match.empty() || line.ends_with(p.crash_match)) {
    if (++p.count == p.crash_at) ::kill(::getpid(), SIGKILL);
  }
  if (p.log < 0) return;
  line += "\n";
  const std::lock_guard<std::mutex> g(p.write_lock);
  (void)!::write(p.log, line.data(), line.size());
}

}  // namespace plx::platform::detail
