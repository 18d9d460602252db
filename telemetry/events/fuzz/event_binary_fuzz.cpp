// Decodes any bytes as an event, a product identity and a user identity, the decodings behind the module's
// CreateEventFromBinary, CreateProductIdentityFromBinary and CreateUserIdentityFromBinary: each gives an object
// or its error, never a crash, and a decoded event encodes to stable bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "telemetry/events/binary_forms.h"

namespace {

using namespace plx::event_manager;

void Event(const std::uint8_t* data, std::size_t size) {
  std::shared_ptr<EventImpl> event;
  try {
    event = ParseEventData(data, size);
  } catch (const plx::exceptions::error&) {
    return;
  }
  // What a decoded event encodes to decodes to an event that encodes to the same bytes.
  const std::vector<std::uint8_t> once = SerializeEventData(*event);
  const auto back = ParseEventData(once.data(), once.size());
  if (SerializeEventData(*back) != once) std::abort();
}

template <class Parse, class Serialize>
void Identity(const std::uint8_t* data, std::size_t size, Parse parse, Serialize serialize) {
  try {
    const auto identity = parse(data, size);
    serialize(*identity);
  } catch (const plx::exceptions::error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Event(data, size);
  Identity(data, size, ParseProductIdentityData, SerializeProductIdentityData);
  Identity(data, size, ParseUserIdentityData, SerializeUserIdentityData);
  return 0;
}
