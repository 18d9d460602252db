// Fuzz target: the remote configuration's readers of outside input over arbitrary text: the service's decimal
// response headers, the connectivity service's answer and changed event, and the input of "app.corvil.Update".
// A header value gives a number within its range or the fallback; whatever parses gives levels and flags
// without an exception; a level counted is one the text holds as a number within 32 bits.
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "remote/corvil/connectivity_levels.h"
#include "remote/corvil/schedule_requests.h"
#include "remote/corvil/transport/download_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(input);
  const std::int32_t ttl = plx::corvilsync::HeaderSeconds(std::string(text, size), 60, 86400, 86400);
  if (ttl < 60 || ttl > 86400) std::abort();
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 200;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (!reader->parse(text, text + size, &value, &errors)) return 0;
  const plx::nixo::ConnectivityLevels answer = plx::nixo::ReadConnectivityLevels(value, "fuzz");
  if (answer.ipv4 != 0 && !(value.isObject() && value["ipv4"].isNumeric())) std::abort();
  if (value.isObject()) plx::nixo::ReadConnectivityLevels(value["connectivity"], "fuzz");
  const plx::corvilsync::UpdateRequest request = plx::corvilsync::ReadUpdateRequest(value);
  if (request.fromMervik && !(value.isObject() && value["fromMervik"].isBool())) std::abort();
  return 0;
}
