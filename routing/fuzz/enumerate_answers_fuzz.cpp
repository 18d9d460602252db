// Fuzz target: the binary and JSON readers of the enumerate-handlers answers. Arbitrary bytes either fail with
// a framework error or give an answer that writes and reads back equal, in both forms.
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/blob_streams.h"
#include "routing/module/enumerate_handlers.h"

namespace {

using namespace plx::event_routing::enumerate_handlers;

// Only the first read may fail, and any std::exception counts as a refusal. Writing and reading
// back stand outside the try, so an exception there escapes and ends the run as a finding, just
// like a mismatch.
template <class Answer>
void binary_round_trip(const plx::serialization::blob& bytes) {
  Answer read;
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
  Answer back;
  Deserialize(again, back);
  if (!(back == read)) std::abort();
}

// Text can be valid JSON and still not describe an answer; that refusal ends the check quietly.
// Once a value was read, its written form has to be accepted too.
template <class Answer>
void json_round_trip(const Json::Value& json) {
  Answer read;
  try {
    FromJson(json, read);
  } catch (const std::exception&) {
    return;
  }
  Json::Value written;
  ToJson(written, read);
  Answer back;
  FromJson(written, back);
  if (!(back == read)) std::abort();
}

}  // namespace

// Both answer types are tried on the same bytes, since a form refused by one may be accepted by
// the other. The binary checks come first because input that isn't JSON returns before the JSON
// ones.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const plx::serialization::blob bytes(input, input + size);
  binary_round_trip<enumerate_answer>(bytes);
  binary_round_trip<enumerate_answer_2>(bytes);

  Json::Value json;
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  const char* text = reinterpret_cast<const char*>(input);
  // The parser gets an explicit end pointer, so the input needs no terminating zero.
  if (!reader->parse(text, text + size, &json, &errors)) return 0;
  json_round_trip<enumerate_answer>(json);
  json_round_trip<enumerate_answer_2>(json);
  return 0;
}
