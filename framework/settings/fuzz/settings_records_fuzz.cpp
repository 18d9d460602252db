// Fuzz target: arbitrary bytes read as each record of the settings requests and each event tuple, as a
// receiver reads a payload. A read either fails with the readers' errors or consumes a prefix that writing
// the result reproduces byte for byte. The two normalisations of the readers (a boolean byte other than 0
// or 1 reads as true, an unpaired UTF-16 surrogate as U+FFFD) are the only differences allowed: the bytes
// written keep the consumed size and read back to the same record, which writes them again unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/protocol/records.h"

namespace {

using plx::serialization::blob;

template <class T>
bool read(const blob& input, T& value, std::size_t& consumed) {
  plx::serialization::in_blob_ref_stream in(input);
  try {
    plx::settings::Deserialize(in, value);
  } catch (const plx::exceptions::error&) {
    return false;
  } catch (const std::runtime_error&) {
    return false;
  }
  if (in.Remaining() > input.size()) std::abort();
  consumed = input.size() - in.Remaining();
  return true;
}

template <class T>
blob write(const T& value) {
  plx::serialization::out_blob_stream out;
  plx::settings::Serialize(out, value);
  return out.TakeBlob();
}

template <class T>
void read_and_rewrite(const blob& input) {
  T value{};
  std::size_t consumed = 0;
  if (!read(input, value, consumed)) return;
  const blob written = write(value);
  if (written.size() != consumed) std::abort();
  if (std::equal(written.begin(), written.end(), input.begin())) return;
  T again{};
  std::size_t again_consumed = 0;
  if (!read(written, again, again_consumed) || again_consumed != written.size() || !(again == value)) std::abort();
  if (write(again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx::settings;
  const blob input(data, data + size);
  read_and_rewrite<GetPropertyOrDefaultInput>(input);
  read_and_rewrite<GetPropertyOrDefaultInt32Output>(input);
  read_and_rewrite<GetPropertyOrDefaultInt64Output>(input);
  read_and_rewrite<GetPropertyOrDefaultStringOutput>(input);
  read_and_rewrite<GetPropertyOrDefaultStringVectorOutput>(input);
  read_and_rewrite<GetPropertyOrDefaultBlobOutput>(input);
  read_and_rewrite<SetPropertyInput>(input);
  read_and_rewrite<PropertyPathInput>(input);
  read_and_rewrite<SettingsErrorCodeOutput>(input);
  read_and_rewrite<EnumeratePropertiesOutput>(input);
  read_and_rewrite<EmptyEventTuple>(input);
  read_and_rewrite<AnnounceTuple>(input);
  read_and_rewrite<ChangeValueTuple>(input);
  return 0;
}
