// The other process of rpc_send_bench: a transport module whose primary endpoint answers "bench.echo" with
// its input, and an echo of length-prefixed messages on descriptor 3 until it closes; writes one byte there
// once it serves.
//   rpc_send_partner <endpoint name>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "platform/windows.h"
#include "routing/client/client.h"
#include "routing/rpc/rpc_module.h"

namespace {

using namespace plx::event_routing;

constexpr int k_socket = 3;

bool read_exact(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_exact(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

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
  std::vector<char> buffer;
  for (;;) {
    std::uint32_t size = 0;
    if (!read_exact(k_socket, &size, sizeof(size))) break;
    buffer.resize(size);
    if (!read_exact(k_socket, buffer.data(), size) || !write_exact(k_socket, &size, sizeof(size)) ||
        !write_exact(k_socket, buffer.data(), size)) {
      break;
    }
  }
  module->Close(0);
  return 0;
}
