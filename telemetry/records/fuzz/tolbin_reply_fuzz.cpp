// Fuzz target: arbitrary reply bodies judged by both formats; format 1 accepts exactly the replies that
// begin with its acknowledgement and returns them as its text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "telemetry/records/fuzz/fuzz_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::tolbin_client::fuzzing::SetUpRecordFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& registry = plx::tolbin_client::RecordData_Impl::creator_map::instance();
  const plx::tolbin_client::Bytes reply(data, data + size);
  const auto headers = plx::net::HttpHeaders::Create();
  std::string text;
  const bool v3 = registry.Create(1)->IsReplyAccepted(200, *headers, reply, text);
  const bool ack = size >= 13 && std::memcmp(data, "Receiver-Ack:", 13) == 0;
  if (v3 != ack || text != std::string(reply.begin(), reply.end())) std::abort();
  const bool v4 = registry.Create(3)->IsReplyAccepted(200, *headers, reply, text);
  if (!v4 && !text.empty()) std::abort();
  return 0;
}
