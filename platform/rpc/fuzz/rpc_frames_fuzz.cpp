// Fuzz target: the frame reader of the local RPC runtime, read both ways, and its argument reader.
// Arbitrary bytes on a connection either end in a closed connection or give frames whose arguments read as
// values or fail with RPC_X_BAD_STUB_DATA; nothing else may happen.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/rpc/detail/rpc_runtime.h"

namespace {

namespace rpc = plx::platform::detail::rpc;

// Reads every kind of argument in turn, as a server stub would, until the input runs out.
void read_arguments(const std::uint8_t* data, std::size_t size) {
  const unsigned long code = plx::platform::rpc_try_except([&] {
    plx::platform::rpc::wire_reader in(data, size);
    for (unsigned step = 0; in.remaining() > 0; ++step) {
      switch (step % 5) {
        case 0: std::free(in.get_string()); break;
        case 1: std::free(in.get_wstring()); break;
        case 2: {
          std::uint32_t count = 0;
          std::free(in.get_bytes(count));
          break;
        }
        case 3: in.get_context(); break;
        default: in.get_u32(); break;
      }
    }
    in.finish();
  });
  if (code != 0 && code != static_cast<unsigned long>(RPC_X_BAD_STUB_DATA)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Read blocking, as the reader thread does, and as a waiting caller does: what has arrived is kept without
  // waiting until a frame is ready.
  for (const bool as_caller : {false, true}) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    std::thread writer([&] {
      rpc::write_all(pair[1], std::vector<std::uint8_t>(data, data + size));
      ::close(pair[1]);
    });
    rpc::frame_reader frames(pair[0]);
    const auto next = [&](std::vector<std::uint8_t>& body) {
      while (as_caller && !frames.ready()) {
        pollfd readable{pair[0], POLLIN, 0};
        if (::poll(&readable, 1, -1) != 1 || !frames.pull()) return false;
      }
      return frames.read(body);
    };
    std::vector<std::uint8_t> body;
    while (next(body)) {
      rpc::call_frame call;
      rpc::reply_frame reply;
      if (rpc::decode_call(body, call)) read_arguments(call.arguments, call.argument_size);
      else if (rpc::decode_reply(body, reply)) read_arguments(reply.body, reply.body_size);
    }
    writer.join();
    ::close(pair[0]);
  }
  return 0;
}
