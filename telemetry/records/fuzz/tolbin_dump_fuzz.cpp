// Fuzz target: arbitrary bytes printed by the text dump as a format-1 event blob and as a format-3
// placeholder; every input prints, at a bounded depth.
#include <cstdint>
#include <sstream>
#include <string>

#include "telemetry/records/dump/message_dump.h"
#include "telemetry/records/fuzz/fuzz_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::tolbin_client::fuzzing::SetUpRecordFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ostringstream out;
  plx::tolbin_data::proto::Record record;
  record.add_event()->set_blob(bytes);
  plx::tolbin_client::DumpMessage(out, "", record);
  plx::ostrel::proto::InternalRecordWin v4;
  v4.mutable_placeholder()->ParseFromString(bytes);
  plx::tolbin_client::DumpMessage(out, " | ", v4);
  return 0;
}
