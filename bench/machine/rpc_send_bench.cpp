// A request with 1 KiB in and 1 KiB out from an endpoint of the transport to an endpoint in a second process
// over its asynchronous (V5) context, against the same bytes as a request and a reply over a bare
// Unix-domain socket between the same two processes (the partner program, rpc_send_partner).
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/socket_io.h"
#include "platform/windows.h"
#include "routing/client/client.h"
#include "routing/rpc/rpc_module.h"

extern char** environ;

namespace {

using plx::bench::read_exact;
using plx::bench::write_exact;

using namespace plx::event_routing;

constexpr int k_socket = 3;  // the partner's end of the bare socket
constexpr std::size_t k_payload = 1024;

std::wstring endpoint_of(const std::string& tag, const char* side) {
  return L"bench-send-" + std::wstring(tag.begin(), tag.end()) + L"-" + std::wstring(side, side + std::strlen(side));
}

rpc::endpoint_descr named(const std::wstring& name) { return {name, rpc::endpoint_kind_global, {}}; }

class partner_process {
 public:
  partner_process() {
    plx::bench::attach_machine();
    tag_ = std::to_string(::getpid());
    int pair[2];
    // Close-on-exec: the partner holds only its copy on descriptor 3 and sees the end when this side closes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], k_socket);
    // The partner program sits beside this one.
    std::string self(4096, '\0');
    self.resize(static_cast<std::size_t>(std::max<ssize_t>(::readlink("/proc/self/exe", self.data(), self.size()), 0)));
    std::string program = self.substr(0, self.rfind('/') + 1) + "rpc_send_partner";
    const std::wstring name = endpoint_of(tag_, "partner");
    std::string name_text(name.begin(), name.end());
    char* argv[] = {program.data(), name_text.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    socket_ = pair[0];
    char ready = 0;
    if (!read_exact(socket_, &ready, 1)) std::abort();
    module_ = rpc::RpcModuleInterface().Acquire();
    module_->Initialize(named(endpoint_of(tag_, "sender")), rpc::RpcEndpointFlags::none, 0,
                        [](std::uint32_t) { return true; }, nullptr);
    sender_ = module_->GetPrimaryEndpoint();
  }
  ~partner_process() {
    // Closed here, while everything it uses still lives: left to its exit action it ends in a crash.
    sender_.reset();
    module_->Close(0);
    ::close(socket_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  rpc::IRpcEndpoint& sender() const { return *sender_; }
  rpc::endpoint_descr target() const { return named(endpoint_of(tag_, "partner")); }
  int socket() const { return socket_; }

 private:
  std::string tag_;
  pid_t pid_ = 0;
  int socket_ = -1;
  std::shared_ptr<rpc::IModule> module_;
  std::shared_ptr<rpc::IRpcEndpoint> sender_;
};

partner_process& partner() {
  static partner_process p;
  return p;
}

void send_request_ours(benchmark::State& state) {
  const partner_process& p = partner();
  const const_data_ptr input = MakeStringData(std::string(k_payload, 'x'));
  const rpc::endpoint_descr target = p.target();
  for (auto _ : state) {
    data_ptr output;
    data_ptr error;
    const bool handled = p.sender().SendRequest(target, 0, "bench.echo", input, output, error, {});
    if (!handled || !output || output->GetData().GetTypeName() != "string") {
      state.SkipWithError(handled ? "answer not a string" : "request not handled");
      break;
    }
  }
}

void send_request_reference(benchmark::State& state) {
  const partner_process& p = partner();
  const std::vector<unsigned char> payload(k_payload, 'x');
  std::vector<unsigned char> answer;
  for (auto _ : state) {
    if (!plx::bench::exchange(p.socket(), payload, answer) || answer.size() != k_payload) {
      state.SkipWithError("socket broke");
      break;
    }
  }
}

}  // namespace

BENCHMARK(send_request_ours)->Name("rpc_send_request_1k/ours")->UseRealTime();
BENCHMARK(send_request_reference)->Name("rpc_send_request_1k/reference")->UseRealTime();
