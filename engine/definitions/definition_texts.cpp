#include "engine/definitions/definition_texts.h"

#include <algorithm>
#include <string>

#include "framework/strings/conversions.h"
#include "platform/windows.h"

namespace plx::mervik {

std::wstring_view DefinitionTexts::Add(const char* text) {
  // ASCII reads the same in UTF-8 and in wide text: widened while it is read, into the room the current
  // block has left. Other text, or text longer than that room, is measured first.
  for (std::size_t length = 0; length < left_; ++length) {
    const auto c = static_cast<unsigned char>(text[length]);
    if (c == 0) {
      wchar_t* const place = Reserve(length);
      return {place, length};
    }
    if (c >= 0x80) break;
    next_[length] = static_cast<wchar_t>(c);
  }
  std::size_t length = 0;
  bool ascii = true;
  for (; text[length] != 0; ++length) ascii &= static_cast<unsigned char>(text[length]) < 0x80;
  if (!ascii) return Add(strings::to_wide(text, length, CP_UTF8));
  wchar_t* const place = Reserve(length);
  std::copy(text, text + length, place);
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
