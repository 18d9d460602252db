// Fuzz target: the JSON data holder over arbitrary bytes. Reading the value either fails with the holder's
// "Invalid JSON data" error, whose text stays bounded whatever the input's size, or gives a value whose text,
// read again, writes the same text; a string in it is either refused as wide text or converts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_data.h"
#include "framework/serialization/json/json_values.h"

namespace {

using namespace plx::serialization;

// The reader's messages for one failure and two excerpts of 64 bytes, each byte at most 4 characters.
constexpr std::size_t k_error_text_limit = 2048;

std::string written(json_data_t& data) {
  const std::uint8_t* bytes = nullptr;
  const std::size_t count = data.GetSerializedData(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes), count);
}

void read_strings(const Json::Value& value) {
  if (value.isString()) {
    std::wstring text;
    try {
      FromJson(value, text);
    } catch (const plx::exceptions::error&) {
    }
  }
  for (const Json::Value& element : value) read_strings(element);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  json_data_t received;
  received.SetSerializedData(input, size);
  try {
    received.Value();
  } catch (const plx::exceptions::error& e) {
    if (!std::string_view(e.what()).starts_with("Invalid JSON data: ")) std::abort();
    if (std::string_view(e.what()).size() > k_error_text_limit) std::abort();
    return 0;
  }
  read_strings(received.Value());
  json_data_t sent;
  sent.SetValue(received.Value());
  const std::string text = written(sent);
  json_data_t again;
  again.SetSerializedData(text.data(), text.size());
  json_data_t rewritten;
  rewritten.SetValue(again.Value());
  if (written(rewritten) != text) std::abort();
  return 0;
}
