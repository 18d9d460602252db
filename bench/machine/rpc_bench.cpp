// A call through the machine's local RPC runtime with 4 KiB in and 4 KiB out between two processes, against
// the same bytes as a request and a reply over a bare Unix-domain socket between the same two processes.
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/socket_io.h"
#include "platform/rpc/tests/rpc_test_interface.h"
#include "platform/windows.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace {

using plx::bench::read_exact;
using plx::bench::write_exact;

// Its presence in the environment turns a process into the partner, and its value is the tag from
// which both sides build the endpoint name.
constexpr const char* k_partner_variable = "DORAD_BENCH_RPC_PARTNER";
constexpr int k_socket = 3;  // the partner's end of the bare socket
constexpr std::size_t k_payload = 4096;

// Widens character by character, which is enough for the decimal process id used as the tag: 4242
// gives "bench rpc 4242". The id keeps runs at the same time from sharing an endpoint.
std::wstring endpoint_of(const std::string& tag) { return L"bench rpc " + std::wstring(tag.begin(), tag.end()); }

rpc_test::manager echo_manager() {
  rpc_test::manager m;
  m.echo = [](handle_t, const wchar_t*, const unsigned char*, std::uint32_t count) { return count; };
  return m;
}

// The partner: serves the echo procedure and echoes length-prefixed messages on the socket until it closes.
[[noreturn]] void run_partner(const std::string& tag) {
  plx::bench::attach_machine();
  // Static because the RPC runtime keeps the pointer to the manager for as long as the interface
  // is registered.
  static rpc_test::manager manager = echo_manager();
  const std::wstring endpoint = endpoint_of(tag);
  // The endpoint and the interface are both set up before the ready byte goes out.
  // RPC_IF_AUTOLISTEN makes the interface accept calls at once, with no RpcServerListen.
  if (RpcServerUseProtseqEpW(const_cast<wchar_t*>(L"ncalrpc"), 10, const_cast<wchar_t*>(endpoint.c_str()), nullptr) !=
          RPC_S_OK ||
      RpcServerRegisterIf2(&rpc_test::server::test_interface, nullptr, &manager, RPC_IF_AUTOLISTEN, 1234, 0xFFFFFFFF,
                           nullptr) != RPC_S_OK) {
    // _Exit runs no static destructors, which matters because this code runs while the program's
    // statics are still being initialized.
    std::_Exit(2);
  }
  const char ready = 1;
  if (!write_exact(k_socket, &ready, 1)) std::_Exit(3);
  plx::bench::serve_echo(k_socket);
  std::_Exit(0);
}

// Evaluated during static initialization, before main, so the same executable becomes the partner
// without starting any benchmark. run_partner does not return, so a process that gets past this
// line is the measuring one.
const bool k_partner_mode = [] {
  if (const char* tag = std::getenv(k_partner_variable)) run_partner(tag);
  return false;
}();

class partner_process {
 public:
  partner_process() {
    plx::bench::attach_machine();
    const std::string tag = std::to_string(::getpid());
    int pair[2];
    // Close-on-exec: the partner holds only its copy on descriptor 3 and sees the end when this side closes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on descriptor 3 does not inherit close-on-exec, so it survives the exec while
    // the two original descriptors do not.
    posix_spawn_file_actions_adddup2(&actions, pair[1], k_socket);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // Added only to the copy for the child; in this process's own environment the variable stays
    // unset.
    env.push_back(std::string(k_partner_variable) + "=" + tag);
    std::vector<char*> envp;
    // The pointers are taken once env is complete, because a later push_back could move the
    // strings and leave them dangling.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    if (posix_spawn(&pid_, self, &actions, nullptr, argv, envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    socket_ = pair[0];
    char ready = 0;
    // Waits until the partner serves, so that the binding finds its endpoint. This side's copy of
    // pair[1] is closed by now, so a partner that dies early ends the read with a failure instead
    // of leaving it waiting.
    if (!read_exact(socket_, &ready, 1)) std::abort();
    binding_ = rpc_test::client::bind(endpoint_of(tag));
  }
  // The socket must be closed before the wait: its end is what makes the partner leave its echo
  // loop and exit, and waiting first would block forever.
  ~partner_process() {
    RpcBindingFree(&binding_);
    ::close(socket_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  handle_t binding() const { return binding_; }
  int socket() const { return socket_; }

 private:
  pid_t pid_ = 0;
  int socket_ = -1;
  handle_t binding_ = nullptr;
};

partner_process& partner() {
  (void)k_partner_mode;
  // Started by the first benchmark that asks and then shared, so both measure against the same
  // process.
  static partner_process p;
  return p;
}

void rpc_call_ours(benchmark::State& state) {
  const partner_process& p = partner();
  const std::vector<unsigned char> payload(k_payload, 0x5A);
  for (auto _ : state) {
    rpc_test::client::echo_result result;
    // A failed call raises an exception, which the wrapper turns into a nonzero code. The size
    // check also catches a call that succeeds with a short answer.
    if (plx::platform::rpc_try_except([&] { result = rpc_test::client::echo(p.binding(), L"", payload); }) != 0 ||
        result.bytes.size() != k_payload) {
      state.SkipWithError("call failed");
      break;
    }
  }
}

void rpc_call_reference(benchmark::State& state) {
  const partner_process& p = partner();
  const std::vector<unsigned char> payload(k_payload, 0x5A);
  std::vector<unsigned char> answer;
  for (auto _ : state) {
    if (!plx::bench::exchange(p.socket(), payload, answer) || answer.size() != k_payload) {
      state.SkipWithError("socket broke");
      break;
    }
  }
}

}  // namespace

// Wall-clock time, because half of the work happens in the partner and would be missing from this
// process's CPU time.
BENCHMARK(rpc_call_ours)->Name("rpc_call_4k/ours")->UseRealTime();
BENCHMARK(rpc_call_reference)->Name("rpc_call_4k/reference")->UseRealTime();
