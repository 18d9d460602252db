// The other process of rpc_send_bench: a transport module whose primary endpoint answers "bench.echo" with
// its input, and an echo of length-prefixed messages on descriptor 3 until it closes; writes one byte there
// once it serves.
//   rpc_send_partner <endpoint name>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/socket_io.h"
#include "platform/windows.h"
#include "routing/client/client.h"
#include "routing/rpc/rpc_module.h"

namespace {

using plx::bench::read_exact;
using plx::bench::write_exact;

using namespace plx::event_routing;

constexpr int k_socket = 3;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  plx::bench::attach_machine();
  const auto module = rpc::RpcModuleInterface().Acquire();
  const auto echo = RegisterRequestHandler(
      "bench.echo", [](const std::string&, const const_data_ptr& input, data_ptr& output, data_ptr&,
                       const routing_parameters&) {
        output = std::const_pointer_cast<plx::serialization::IDataHolder>(input);
        return true;
      });
  try {
    module->Initialize({argv[1], rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                       [](std::uint32_t) { return true; }, nullptr);
  } catch (const std::exception&) {
    return 3;
  }
  const char ready = 1;
  if (!write_exact(k_socket, &ready, 1)) return 4;
  plx::bench::serve_echo(k_socket);
  module->Close(0);
  return 0;
}
