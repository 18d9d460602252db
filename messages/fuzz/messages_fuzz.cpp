// Parses any bytes as the messages that come from outside or are re-serialized after a parse, and checks that
// serializing what parsed and parsing that again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "messages/events/offers.pb.h"
#include "messages/submission/sample_lab.pb.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"

namespace {

template <class T>
void round_trip(const std::uint8_t* data, std::size_t size) {
  T first;
  if (!first.ParsePartialFromArray(data, static_cast<int>(size))) return;
  const std::string once = first.SerializePartialAsString();
  T second;
  if (!second.ParsePartialFromString(once)) std::abort();
  if (second.SerializePartialAsString() != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  round_trip<com::dorad::ipm::ClientParameters>(data, size);
  round_trip<SbResponse>(data, size);
  round_trip<plx::vavovorav::events::proto::Offers>(data, size);
  return 0;
}
