// Fuzz target: arbitrary text parsed as a sampling fraction; the cached parse agrees with the plain one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "telemetry/records/formats/fraction.h"
#include "telemetry/records/fuzz/fuzz_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::tolbin_client::fuzzing::SetUpRecordFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One character per byte: the parser looks for structure, not encodings.
  const std::wstring text(data, data + size);
  const auto plain = plx::tolbin_client::ParseFraction(text);
  if (plx::tolbin_client::ParseFractionCached(text) != plain) std::abort();
  plx::tolbin_client::IsSelectedByFraction(plain, 12345);
  return 0;
}
