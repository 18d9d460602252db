// Fuzz target: arbitrary bytes read as a forwarded event; what reads is rebuilt into an event, written
// again and must read back to the same fields.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "telemetry/client/module/forwarding/event_routing_defs.h"
#include "telemetry/records/fuzz/fuzz_setup.h"

namespace defs = plx::tolbin_client::event_routing_defs;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::tolbin_client::fuzzing::SetUpRecordFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  defs::SendEventSerData read;
  try {
    plx::serialization::in_blob_ref_stream in(bytes);
    defs::Deserialize(in, read);
  } catch (const std::exception&) {
    return 0;
  }
  const auto event = defs::ToEvent(read);
  const defs::SendEventSerData again = defs::FromEvent(read.product, read.user, *event);
  plx::serialization::out_blob_stream out;
  defs::Serialize(out, again);
  const std::vector<std::uint8_t> written = out.TakeBlob();
  plx::serialization::in_blob_ref_stream back_in(written);
  defs::SendEventSerData back;
  defs::Deserialize(back_in, back);
  if (back.type != read.type || back.time != read.time || back.blob != read.blob ||
      back.params.size() != event->GetParams().size()) {
    std::abort();
  }
  return 0;
}
