// Round trips through the machine's kernel objects against the obvious reference, in the same run: two
// threads passing an auto-reset event back and forth (while idle threads wait on events of their own)
// against a mutex and two condition variables, and two processes passing a named event back and forth
// against a pipe between the same two processes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/interleaved.h"
#include "platform/objects/detail/wait_lists.h"
#include "platform/windows.h"

extern char** environ;

namespace {

// Threads that each wait on an event of their own until the set is destroyed.
class idle_waiters {
 public:
  explicit idle_waiters(int count) {
    for (int i = 0; i < count; ++i) {
      HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      events_.push_back(e);
      threads_.emplace_back([e] { WaitForSingleObject(e, INFINITE); });
    }
    // Every one asleep in its wait before the measurement starts.
    for (HANDLE e : events_) {
      while (plx::platform::detail::threads_waiting_on(e) == 0) Sleep(1);
    }
  }
  ~idle_waiters() {
    for (HANDLE e : events_) SetEvent(e);
    for (auto& t : threads_) t.join();
    for (HANDLE e : events_) CloseHandle(e);
  }

 private:
  std::vector<HANDLE> events_;
  std::vector<std::thread> threads_;
};

void event_round_trip_ours(benchmark::State& state, int idle) {
  plx::bench::attach_machine();
  const idle_waiters others(idle);
  HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<bool> stop{false};
  std::thread partner([&] {
    for (;;) {
      WaitForSingleObject(ping, INFINITE);
      if (stop.load()) return;
      SetEvent(pong);
    }
  });
  for (auto _ : state) {
    SetEvent(ping);
    WaitForSingleObject(pong, INFINITE);
  }
  stop = true;
  SetEvent(ping);
  partner.join();
  CloseHandle(ping);
  CloseHandle(pong);
}

void event_round_trip_reference(benchmark::State& state, int idle) {
  plx::bench::attach_machine();
  const idle_waiters others(idle);
  std::mutex lock;
  std::condition_variable to_partner;
  std::condition_variable to_main;
  int turn = 0;  // 1: the partner's, 2: back to main, 3: stop
  std::thread partner([&] {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      to_partner.wait(guard, [&] { return turn == 1 || turn == 3; });
      if (turn == 3) return;
      turn = 2;
      to_main.notify_one();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> guard(lock);
    turn = 1;
    to_partner.notify_one();
    to_main.wait(guard, [&] { return turn == 2; });
  }
  {
    const std::lock_guard<std::mutex> guard(lock);
    turn = 3;
  }
  to_partner.notify_one();
  partner.join();
}

// --- between two processes --------------------------------------------------------------------------------

constexpr const char* k_partner_variable = "DORAD_BENCH_PARTNER";
constexpr int k_pipe_in = 3;   // partner's end of the parent's writes
constexpr int k_pipe_out = 4;  // partner's end of its answers

std::wstring event_name(const char* side, const std::string& tag) {
  return L"Local\\bench-" + std::wstring(side, side + std::char_traits<char>::length(side)) +
         std::wstring(tag.begin(), tag.end());
}

// The partner process: answers the named event and the pipe until the pipe closes.
[[noreturn]] void run_partner(const std::string& tag) {
  plx::bench::attach_machine();
  HANDLE ping = OpenEventW(SYNCHRONIZE, FALSE, event_name("ping-", tag).c_str());
  HANDLE pong = OpenEventW(EVENT_MODIFY_STATE, FALSE, event_name("pong-", tag).c_str());
  if (!ping || !pong) std::_Exit(2);
  std::thread([&] {
    for (;;) {
      WaitForSingleObject(ping, INFINITE);
      SetEvent(pong);
    }
  }).detach();
  char byte = 0;
  // Ready: the events are open.
  while (::read(k_pipe_in, &byte, 1) == 1) {
    if (::write(k_pipe_out, &byte, 1) != 1) break;
  }
  std::_Exit(0);
}

const bool k_partner_mode = [] {
  if (const char* tag = std::getenv(k_partner_variable)) run_partner(tag);
  return false;
}();

class partner_process {
 public:
  partner_process() {
    plx::bench::attach_machine();
    const std::string tag = std::to_string(::getpid());
    ping_ = CreateEventW(nullptr, FALSE, FALSE, event_name("ping-", tag).c_str());
    pong_ = CreateEventW(nullptr, FALSE, FALSE, event_name("pong-", tag).c_str());
    int to_child[2];
    int from_child[2];
    // Close-on-exec: the partner keeps only the two ends it is given, so that it sees the end of the pipe.
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], k_pipe_in);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], k_pipe_out);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(k_partner_variable) + "=" + tag);
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    if (posix_spawn(&pid_, self, &actions, nullptr, argv, envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    write_ = to_child[1];
    read_ = from_child[0];
    // The partner has opened the events once it answers on the pipe: no measurement waits for its start.
    if (!pipe_round_trip()) std::abort();
  }
  ~partner_process() {
    ::close(write_);
    ::close(read_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    CloseHandle(ping_);
    CloseHandle(pong_);
  }
  HANDLE ping() const { return ping_; }
  HANDLE pong() const { return pong_; }
  bool pipe_round_trip() const {
    char byte = 1;
    return ::write(write_, &byte, 1) == 1 && ::read(read_, &byte, 1) == 1;
  }

 private:
  HANDLE ping_ = nullptr;
  HANDLE pong_ = nullptr;
  pid_t pid_ = 0;
  int write_ = -1;
  int read_ = -1;
};

partner_process& partner() {
  (void)k_partner_mode;
  static partner_process p;
  return p;
}

void process_round_trip_ours(benchmark::State& state) {
  const partner_process& p = partner();
  for (auto _ : state) {
    SetEvent(p.ping());
    WaitForSingleObject(p.pong(), INFINITE);
  }
}

void process_round_trip_reference(benchmark::State& state) {
  const partner_process& p = partner();
  for (auto _ : state) {
    if (!p.pipe_round_trip()) {
      state.SkipWithError("pipe broke");
      break;
    }
  }
}

// The load of a busy machine comes and goes within a run: the two sides alternate in time.
const bool k_interleaved = plx::bench::interleave_repetitions(9);

const bool k_registered = [] {
  for (const int idle : {0, 50, 200}) {
    const std::string base = "event_round_trip_" + std::to_string(idle) + "_idle";
    benchmark::RegisterBenchmark((base + "/ours").c_str(), event_round_trip_ours, idle)->UseRealTime();
    benchmark::RegisterBenchmark((base + "/reference").c_str(), event_round_trip_reference, idle)->UseRealTime();
  }
  return true;
}();

BENCHMARK(process_round_trip_ours)->Name("process_event_round_trip/ours")->UseRealTime();
BENCHMARK(process_round_trip_reference)->Name("process_event_round_trip/reference")->UseRealTime();

}  // namespace
