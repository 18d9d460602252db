// Fuzz target: arbitrary payloads read back as stored records of both formats; a record always results, and
// its types are those that DeserializeEventTypes finds.
#include <cstdint>
#include <cstdlib>

#include "telemetry/records/fuzz/fuzz_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::tolbin_client::fuzzing::SetUpRecordFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& registry = plx::tolbin_client::RecordData_Impl::creator_map::instance();
  const plx::tolbin_client::Bytes payload(data, data + size);
  for (const std::int32_t id : {1, 3}) {
    const auto record = registry.CreateFromStored(id, payload, 0, 0);
    if (!record || record->GetPayload() != payload) std::abort();
    if (record->GetEventTypes() != registry.DeserializeEventTypes(id, payload)) std::abort();
    record->GetEventTypesText();
  }
  return 0;
}
