// UTF-16 text of the root library turned into UTF-8 in a caller's buffer.
//
// Wide text is this build's wchar_t (UTF-32): a character above U+FFFF is one 4-byte sequence. Surrogate
// values (U+D800 to U+DFFF) that appear in the text follow the UTF-16 pair rules: a first half followed by a
// second half is one 4-byte sequence of the character they stand for; a lone half (a first half not followed
// by a second, or a second half alone) is a 3-byte sequence of its own value; a first half as the last
// character ends the conversion with 13 (ERROR_INVALID_DATA), the characters before it converted. A value
// above U+10FFFF becomes U+FFFD.
//
// Pure function; safe from any thread.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

namespace plx::root {

// `length` in characters, or -1 for NUL-terminated text. 0 on success; 160 for a missing text or buffer or
// a zero capacity; 13 as above; 122 when the buffer is too small, the output then holding the whole
// sequences that fit. The output is always NUL-terminated.
DWORD Utf16ToUtf8(const wchar_t* text, int length, char* buffer, std::size_t capacity);

}  // namespace plx::root
