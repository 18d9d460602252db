#include "script/context/text_limits.h"

#include "framework/strings/conversions.h"

namespace plx::repository {

std::string TruncateUtf8Text(const std::string& text) {
  constexpr std::size_t kLimit = 300;
  if (text.size() <= kLimit) return text;
  std::size_t end = kLimit;
  // Bytes 10xxxxxx continue a character: never cut in front of one.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void SetTruncatedJsonString(Json::Value& object, const char* name, const std::wstring& text) {
  constexpr std::size_t kCharacters = 300;
  object[name] = strings::to_narrow_utf8(text.substr(0, kCharacters));
}

}  // namespace plx::repository
