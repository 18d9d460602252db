// Fuzz target: the installer notification record read from arbitrary text taken as JSON. A value that parses
// either gives a record whose progress and result belong to its state, or the conversion error; nothing else
// escapes.
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "remote/kyrn/notification.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(input);
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 200;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (!reader->parse(text, text + size, &value, &errors)) return 0;
  try {
    const plx::lumic::Notification record = plx::lumic::FromJson(value);
    if (record.progress && record.state != "progress") std::abort();
    if (record.result && record.state != "finished") std::abort();
    plx::lumic::ParseNotificationState(record.state);
  } catch (const plx::exceptions::error&) {
  }
  return 0;
}
