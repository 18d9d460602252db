// Conversions between the wide text of this build (UTF-32 wchar_t), UTF-8 and the UTF-16LE byte images that
// Windows files, registry values and wire formats hold, plus the case folding Windows uses for names.
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plx::platform {

// UTF-8 <-> wide. Invalid input is replaced by U+FFFD, never dropped silently.
std::string to_utf8(std::wstring_view text);
std::wstring from_utf8(std::string_view text);

// Wide text as its UTF-16LE byte image (characters outside the BMP become surrogate pairs); no terminator is
// added unless it is part of `text`.
std::vector<std::uint8_t> to_utf16le(std::wstring_view text);
// A UTF-16LE byte image back to wide text; an odd trailing byte is ignored, lone surrogates become U+FFFD.
std::wstring from_utf16le(const std::uint8_t* data, std::size_t bytes);
inline std::wstring from_utf16le(const std::vector<std::uint8_t>& image) {
  return from_utf16le(image.data(), image.size());
}
// Number of UTF-16 code units the text needs.
std::size_t utf16_length(std::wstring_view text);
// Orders wide texts as their UTF-16 code units compare (as Windows orders names): a character outside the
// BMP sorts below U+E000..U+FFFF, unlike the 32-bit wchar_t values. A map comparator.
struct utf16_less {
  using is_transparent = void;
  bool operator()(std::wstring_view a, std::wstring_view b) const noexcept;
};

// Windows' case-insensitive comparison of names: both sides upper-cased character by character.
wchar_t upcase(wchar_t c);
std::wstring upcase(std::wstring_view text);
bool iequals(std::wstring_view a, std::wstring_view b);

}  // namespace plx::platform
