// OutputDebugString capture: memory for tests, debug.log for people.
#include "platform/processes/debug_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

void append_to_log(const std::wstring& text) {
  std::string line = plx::platform::to_utf8(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  const auto file = plx::platform::current_machine().root() / "debug.log";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;  // debug output never fails the caller
  ::flock(fd, LOCK_EX);
  const char* at = line.data();
  std::size_t left = line.size();
  while (left) {
    const ssize_t n = ::write(fd, at, left);
    if (n <= 0) break;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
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
