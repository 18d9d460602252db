// Fuzz target: the installed-products record's readers over arbitrary input. An input whose first byte is even
// is the binary form, any other the JSON text of the tuple. Either reader fails with an error of the
// framework's family or gives a record that is written and read back to itself.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/blob_streams.h"
#include "framework/serialization/json/json_values.h"
#include "services/lumic/lumic_data.h"

namespace {

using plx::lumic::LumicData;
using plx::lumic::LumicDataTuple;

LumicData ReadBinary(const std::vector<std::uint8_t>& bytes) {
  plx::serialization::in_blob_ref_stream in(bytes);
  LumicDataTuple value;
  Deserialize(in, value);
  return std::get<0>(value);
}

// The binary form writes the optional of states 2 and 3 with its defaults when absent.
void CheckBinaryRoundTrip(LumicData record) {
  plx::serialization::out_blob_stream out;
  Serialize(out, LumicDataTuple{record});
  if (record.state == plx::lumic::LumicState::Progress && !record.progress) record.progress.emplace();
  if (record.state == plx::lumic::LumicState::Finished && !record.finished) record.finished.emplace();
  if (!(ReadBinary(out.TakeBlob()) == record)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size == 0) return 0;
  if (input[0] % 2 == 0) {
    const std::vector<std::uint8_t> bytes(input + 1, input + size);
    try {
      CheckBinaryRoundTrip(ReadBinary(bytes));
    } catch (const plx::exceptions::detail::base&) {
    }
    return 0;
  }
  Json::Value json;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const char* text = reinterpret_cast<const char*>(input + 1);
  if (!reader->parse(text, text + size - 1, &json, &errors)) return 0;
  LumicDataTuple value;
  try {
    plx::serialization::FromJson(json, value);
  } catch (const plx::exceptions::detail::base&) {
    return 0;
  } catch (const Json::Exception&) {
    return 0;
  }
  Json::Value written;
  plx::serialization::ToJson(written, value);
  LumicDataTuple again;
  plx::serialization::FromJson(written, again);
  if (!(again == value)) std::abort();
  CheckBinaryRoundTrip(std::get<0>(value));
  return 0;
}
