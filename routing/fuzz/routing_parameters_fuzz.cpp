// Fuzz target: the routing-parameter byte form. Reading arbitrary bytes either fails with "Invalid binary event
// routing data" or gives a map that writes bytes which read back to the same map.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/exceptions/exceptions.h"
#include "routing/module/routing_parameter_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  using namespace plx::event_routing;
  routing_parameters read;
  try {
    read = impl::DeserializeRoutingParameters(input, size);
  } catch (const plx::exceptions::error& e) {
    if (std::strcmp(e.what(), "Invalid binary event routing data") != 0) std::abort();
    return 0;
  }
  const std::vector<std::uint8_t> written = impl::SerializeRoutingParameters(read);
  if (impl::DeserializeRoutingParameters(written.data(), written.size()) != read) std::abort();
  return 0;
}
