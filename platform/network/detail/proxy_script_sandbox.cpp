// The runner is started with posix_spawn and spoken to over two pipes (protocol in proxy_script/runner.cpp).
#include "platform/network/detail/proxy_script_sandbox.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "platform/network/detail/host_sockets.h"
#include "platform/network/detail/name_resolution.h"
#include "platform/machine/time/time.h"

extern char** environ;

namespace plx::platform::detail {

namespace {

// A script that waits on nothing but its own work is stopped by its CPU limit; this bounds the rest.
constexpr auto k_wall_limit = std::chrono::seconds(30);
constexpr std::size_t k_field_limit = 1u << 20;

std::string runner_path() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&run_proxy_script), &info) || !info.dli_fname) return {};
  return (std::filesystem::path(info.dli_fname).parent_path() / "proxy_script_runner").string();
}

struct child {
  pid_t pid = -1;
  int to = -1;
  int from = -1;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + k_wall_limit;

  ~child() {
    if (to >= 0) close(to);
    if (from >= 0) close(from);
    if (pid > 0) {
      kill(pid, SIGKILL);
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }

  bool send(const std::string& text) {
    const std::string field = std::to_string(text.size()) + "\n" + text;
    std::size_t at = 0;
    while (at < field.size()) {
      const ssize_t n = write(to, field.data() + at, field.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool read_byte(char* c) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{from, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      const ssize_t n = read(from, c, 1);
      if (n < 0 && errno == EINTR) continue;
      return n == 1;
    }
  }

  // A tag and a field.
  bool receive(char* tag, std::string* text) {
    if (!read_byte(tag)) return false;
    std::size_t length = 0;
    char c = 0;
    for (;;) {
      if (!read_byte(&c)) return false;
      if (c == '\n') break;
      if (c < '0' || c > '9' || length > k_field_limit) return false;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    if (length > k_field_limit) return false;
    text->clear();
    for (std::size_t i = 0; i < length; ++i) {
      if (!read_byte(&c)) return false;
      text->push_back(c);
    }
    return true;
  }
};

bool start(child& c) {
  const std::string path = runner_path();
  int in[2], out[2];
  if (path.empty() || pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  const int spawned = posix_spawn(&c.pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  c.to = in[1];
  c.from = out[0];
  if (spawned != 0) {
    c.pid = -1;
    return false;
  }
  return true;
}

std::string resolve_ipv4(const std::string& name) {
  std::vector<net_endpoint> addresses;
  if (resolve_machine_name(name, 2, &addresses) != 0) return {};
  for (const auto& a : addresses) {
    if (a.family == 2) return format_address(a);
  }
  return {};
}

std::int64_t filetime_ms(const FILETIME& t) {
  constexpr std::int64_t k_unix_epoch_ms = 11'644'473'600'000;
  const auto ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10'000) - k_unix_epoch_ms;
}

}  // namespace

proxy_script_clock machine_proxy_script_clock() {
  FILETIME utc{}, local{};
  GetSystemTimeAsFileTime(&utc);
  FileTimeToLocalFileTime(&utc, &local);
  proxy_script_clock clock;
  clock.utc_ms = filetime_ms(utc);
  clock.local_offset_ms = filetime_ms(local) - clock.utc_ms;
  return clock;
}

proxy_script_outcome run_proxy_script(const std::string& script, const std::string& url, const std::string& host,
                                      const proxy_script_clock& clock) {
  // A runner that goes away must not end this process with SIGPIPE.
  static const bool ignored = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignored;
  proxy_script_outcome outcome;
  child c;
  if (!start(c)) {
    outcome.result = "the runner could not be started";
    return outcome;
  }
  const std::string now = std::to_string(clock.utc_ms) + " " + std::to_string(clock.local_offset_ms);
  if (!c.send(script) || !c.send(url) || !c.send(host) || !c.send(now)) {
    outcome.result = "the runner did not take the script";
    return outcome;
  }
  for (;;) {
    char tag = 0;
    std::string text;
    if (!c.receive(&tag, &text)) {
      outcome.result = "the script did not finish";
      return outcome;
    }
    if (tag == 'D') {
      if (!c.send(resolve_ipv4(text))) {
        outcome.result = "the runner went away";
        return outcome;
      }
      continue;
    }
    outcome.ok = tag == 'R';
    outcome.result = text;
    return outcome;
  }
}

}  // namespace plx::platform::detail
