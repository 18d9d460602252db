// Fuzz target: the binary and JSON readers of the transport's data types (TypedBytes, JsonResult,
// remote_exception_data, ask_to_resend_to_me_result). Arbitrary bytes either fail with an error or give a value that writes and reads
// back equal, in both forms.
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "framework/serialization/binary/blob_streams.h"
#include "routing/rpc/data/ask_to_resend_result.h"
#include "routing/rpc/data/remote_exception_data.h"
#include "routing/rpc/data/transport_types.h"

namespace {

// Checks one type's binary form. Values are compared, not bytes, so input may be encoded
// differently from what the writer produces, as long as the value survives. `T` needs a default
// constructor and `==`.
template <class T>
void binary_round_trip(const plx::serialization::blob& bytes) {
  T read;
  // Only this first read may fail. The write and the second read are outside the `try`, so an
  // exception there ends the run as a finding: a value once accepted must be readable again.
  try {
    plx::serialization::in_blob_ref_stream in(bytes);
    Deserialize(in, read);
  } catch (const std::exception&) {
    return;
  }
  plx::serialization::out_blob_stream out;
  Serialize(out, read);
  const plx::serialization::blob written = out.TakeBlob();
  plx::serialization::in_blob_ref_stream again(written);
  T back;
  Deserialize(again, back);
  if (!(back == read)) std::abort();
}

// The same check for the JSON form; a value of the wrong shape is rejected by the first FromJson
// and ends the check quietly.
template <class T>
void json_round_trip(const Json::Value& json) {
  T read;
  try {
    FromJson(json, read);
  } catch (const std::exception&) {
    return;
  }
  Json::Value written;
  ToJson(written, read);
  T back;
  FromJson(written, back);
  if (!(back == read)) std::abort();
}

}  // namespace

// Each input is used twice, as raw bytes for the binary readers and then as JSON text. The binary
// checks come first because most inputs are no JSON and end at the parse.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const plx::serialization::blob bytes(data, data + size);
  binary_round_trip<plx::event_routing::rpc::TypedBytes>(bytes);
  binary_round_trip<plx::event_routing::rpc::JsonResult>(bytes);
  binary_round_trip<plx::event_routing::remote_exception_data>(bytes);
  binary_round_trip<plx::event_routing::rpc::event::ask_to_resend_to_me_result>(bytes);
  Json::Value json;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The builder hands over ownership of the reader, so the smart pointer frees it on both returns.
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &json, &errors)) return 0;
  json_round_trip<plx::event_routing::rpc::TypedBytes>(json);
  json_round_trip<plx::event_routing::rpc::JsonResult>(json);
  json_round_trip<plx::event_routing::remote_exception_data>(json);
  json_round_trip<plx::event_routing::rpc::event::ask_to_resend_to_me_result>(json);
  return 0;
}
