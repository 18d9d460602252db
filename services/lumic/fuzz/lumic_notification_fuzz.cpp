// Fuzz target: the reader of "lumic.global.notification" over arbitrary JSON text, as the events module uses
// it: a member of the wrong kind fails with the framework's error; an accepted notification (a product name
// with a code after its '-') gives a record and a path that name its product code.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "services/lumic/lumic_notification.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  Json::Value json;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const char* text = reinterpret_cast<const char*>(input);
  if (!reader->parse(text, text + size, &json, &errors)) return 0;
  plx::lumic::LumicGlobalNotification notification;
  try {
    notification = plx::lumic::ReadLumicGlobalNotification(json);
  } catch (const plx::exceptions::detail::base&) {
    return 0;
  }
  const std::wstring name = plx::strings::FromUtf8(notification.product_name.data(), notification.product_name.size());
  const std::optional<std::wstring> code = plx::lumic::ProductCodeOf(name);
  if (!code) return 0;
  const plx::lumic::LumicData record = plx::lumic::MakeLumicData(notification);
  if (record.product_id != name) std::abort();
  if (record.finished && record.state != plx::lumic::LumicState::Finished) std::abort();
  const std::string path = plx::lumic::RepublishedPath(plx::strings::ToUtf8(*code), notification);
  if (path.rfind("plx.lumic." + plx::strings::ToUtf8(*code) + ".", 0) != 0) std::abort();
  return 0;
}
