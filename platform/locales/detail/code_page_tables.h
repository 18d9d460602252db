// The single-byte code pages that the conversions know, and the best-fit letters used for characters a code
// page lacks. Immutable after first use; safe from any thread.
#pragma once

#include <unordered_map>

#include "platform/base/types.h"

namespace plx::platform::detail {

class single_byte_code_page {
 public:
  // `high` holds the characters of bytes 0x80-0xFF (0 where a byte is undefined); bytes below 0x80 are ASCII.
  single_byte_code_page(UINT number, const char16_t* high);

  UINT number() const { return number_; }
  // The character of a byte, or 0 when the code page leaves the byte undefined.
  wchar_t decode(unsigned char byte) const { return byte < 0x80 ? byte : high_[byte - 0x80]; }
  // The byte of a character, or -1 when the code page lacks it.
  int encode(wchar_t c) const;

 private:
  UINT number_;
  wchar_t high_[128];
  std::unordered_map<wchar_t, unsigned char> bytes_;
};

// 1252, 437, 20127 and 28591; nullptr for any other number.
const single_byte_code_page* find_single_byte_code_page(UINT number);

// The base letter of a Latin letter with a diacritic (U+00C0-U+017F), e.g. 'a' for U+0101; 0 for characters
// without one (ligatures, Eth, Thorn, sharp s, and everything outside that range).
char best_fit_letter(wchar_t c);

}  // namespace plx::platform::detail
