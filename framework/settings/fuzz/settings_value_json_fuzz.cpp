// Fuzz target: arbitrary text parsed as JSON and read as the settings value variant and as the change-value
// payload. A read either fails with the readers' errors (the framework's or the JSON library's) or gives a
// value whose JSON form reads back to the same value.
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/protocol/json_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value json;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &json, &errors)) return 0;
  plx::settings_lite::ValueVariant value;
  try {
    plx::settings::ValueFromJson(json, value);
  } catch (const plx::exceptions::error&) {
    value = {};
  } catch (const Json::Exception&) {
    value = {};
  }
  Json::Value written;
  plx::settings::ValueToJson(written, value);
  plx::settings_lite::ValueVariant back;
  plx::settings::ValueFromJson(written, back);
  if (!(back == value)) std::abort();

  plx::settings::ChangeValueTuple payload;
  try {
    plx::settings::PayloadFromJson(json, payload);
  } catch (const plx::exceptions::error&) {
    return 0;
  } catch (const Json::Exception&) {
    return 0;
  }
  plx::settings::PayloadToJson(written, payload);
  plx::settings::ChangeValueTuple payload_back;
  plx::settings::PayloadFromJson(written, payload_back);
  if (!(payload_back == payload)) std::abort();
  return 0;
}
