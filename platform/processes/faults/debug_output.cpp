// OutputDebugString capture: memory for tests, debug.log for people.
#include "platform/processes/debug_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace {

struct capture {
  std::mutex lock;
  std::vector<std::wstring> lines;
};

capture& the_capture() {
  static auto* c = new capture;
  return *c;
}

const bool k_registered = [] {
  plx::platform::register_detach_hook([] {
    std::lock_guard<std::mutex> g(the_capture().lock);
    the_capture().lines.clear();
  });
  return true;
}();

// The machine's debug.log, kept open between lines (a program may write one per installed file); reopened
// when the current machine changes or the file was deleted under it.
struct log_file {
  std::mutex lock;
  std::filesystem::path path;
  int fd = -1;
};

log_file& the_log() {
  static auto* l = new log_file;
  return *l;
}

void append_to_log(const std::wstring& text) {
  std::string line = plx::platform::to_utf8(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  const auto file = plx::platform::current_machine().root() / "debug.log";
  log_file& log = the_log();
  std::lock_guard<std::mutex> g(log.lock);
  struct stat status{};
  if (log.fd >= 0 && (log.path != file || ::fstat(log.fd, &status) != 0 || status.st_nlink == 0)) {
    ::close(log.fd);
    log.fd = -1;
  }
  if (log.fd < 0) {
    log.fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log.fd < 0) return;  // debug output never fails the caller
    log.path = file;
  }
  // One appending write per line keeps lines of other processes whole without a lock.
  const char* at = line.data();
  std::size_t left = line.size();
  while (left) {
    const ssize_t n = ::write(log.fd, at, left);
    if (n <= 0) break;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
}

void output(std::wstring text) {
  (void)k_registered;
  append_to_log(text);
  std::lock_guard<std::mutex> g(the_capture().lock);
  the_capture().lines.push_back(std::move(text));
}

}  // namespace

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (text) output(plx::platform::from_utf8(text));
}

void WINAPI OutputDebugStringW(LPCWSTR text) {
  if (text) output(text);
}

namespace plx::platform {

std::vector<std::wstring> captured_debug_output() {
  std::lock_guard<std::mutex> g(the_capture().lock);
  return the_capture().lines;
}

}  // namespace plx::platform
