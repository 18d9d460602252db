// Fuzz target: arbitrary text parsed as a white list and as a black list; a list that parses decides for a
// few event types without failing.
#include <cstdint>
#include <string>

#include "telemetry/client/module/filters/event_filter.h"
#include "telemetry/records/fuzz/fuzz_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::tolbin_client::fuzzing::SetUpRecordFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One character per byte: the parser looks for structure, not encodings.
  const std::wstring text(data, data + size);
  for (const bool white : {true, false}) {
    try {
      const plx::tolbin_data::EventFilter filter(white ? text : L"", white ? L"" : text);
      for (const plx::tolbin_client::EventType& type :
           {plx::tolbin_client::EventType{}, {1}, {1, 11, 1}, {5, 4294967294u}}) {
        filter.Keeps(type, 0x12345678u);
      }
    } catch (const std::exception&) {
    }
  }
  return 0;
}
