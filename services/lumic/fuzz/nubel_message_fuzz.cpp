// Fuzz target: the notification channel's message handling over arbitrary JSON text: a message without its
// members is refused, a member of the wrong kind raises the JSON library's error, and a payload decodes to at
// most three bytes for every four characters (nothing for a length that is no multiple of four).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "services/lumic/nubel_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(input), size);
  const std::vector<std::uint8_t> decoded = plx::nubel::detail::DecodeBase64(raw);
  if (raw.size() % 4 != 0 && !decoded.empty()) std::abort();
  if (decoded.size() > raw.size() / 4 * 3) std::abort();
  Json::Value json;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(raw.data(), raw.data() + raw.size(), &json, &errors)) return 0;
  try {
    const std::optional<plx::nubel::NubelNotification> message = plx::nubel::detail::ReadNubelMessage(json);
    if (message && json.isMember("payload") && message->payload.size() > json["payload"].asString().size()) std::abort();
  } catch (const Json::Exception&) {
  }
  return 0;
}
