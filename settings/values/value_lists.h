// The two stored forms of a list of wide texts: the escaped text (items joined by ";", with "\" and ";"
// escaped by "\") and the byte form (each item's UTF-16LE units and a 16-bit NUL, then one more NUL).
//
// Threading: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/values/value.h"

namespace plx::settings_lite {

void EscapeListItem(std::wstring_view item, std::wstring& out);
// The empty list and a list of one empty item both give the empty text.
std::wstring JoinEscapedList(const WStringList& list);
// The empty text gives an empty list; errors "unexpected escape character '{}'" and "unexpected end of input".
WStringList ParseEscapedList(std::wstring_view text);

Blob ListToBytes(const WStringList& list);
// Every NUL unit but the last unit of the data ends an item; units after the last such NUL are dropped.
WStringList ListFromBytes(const std::uint8_t* data, std::size_t size);

}  // namespace plx::settings_lite
