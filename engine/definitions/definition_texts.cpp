#include "engine/definitions/definition_texts.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/strings/conversions.h"
#include "platform/windows.h"

namespace plx::mervik {

std::wstring_view DefinitionTexts::Add(const char* text) {
  // Measured first, so that the test for ASCII and the widening both run over a known length (and
  // vectorise). ASCII reads the same in UTF-8 and in wide text: it is widened straight into its place.
  const std::size_t length = std::strlen(text);
  unsigned char bits = 0;
  for (std::size_t i = 0; i < length; ++i) bits |= static_cast<unsigned char>(text[i]);
  if (bits >= 0x80) return Add(strings::to_wide(text, length, CP_UTF8));
  wchar_t* const place = Reserve(length);
  for (std::size_t i = 0; i < length; ++i) place[i] = static_cast<unsigned char>(text[i]);
  return {place, length};
}

std::wstring_view DefinitionTexts::Add(std::wstring_view text) {
  wchar_t* const place = Reserve(text.size());
  std::copy(text.begin(), text.end(), place);
  return {place, text.size()};
}

wchar_t* DefinitionTexts::Reserve(std::size_t length) {
  if (length > left_) {
    // A text longer than a block gets one of its own size; what is left of the current block goes unused.
    const std::size_t size = std::max(length, kBlockLength);
    blocks_.push_back(std::make_unique_for_overwrite<wchar_t[]>(size));
    next_ = blocks_.back().get();
    left_ = size;
  }
  wchar_t* const place = next_;
  next_ += length;
  left_ -= length;
  return place;
}

}  // namespace plx::mervik
