#include "settings/values/value_lists.h"

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/base/wide.h"

namespace plx::settings_lite {

void EscapeListItem(std::wstring_view item, std::wstring& out) {
  for (const wchar_t c : item) {
    if (c == L'\\' || c == L';') out.push_back(L'\\');
    out.push_back(c);
  }
}

std::wstring JoinEscapedList(const WStringList& list) {
  std::wstring out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out.push_back(L';');
    EscapeListItem(list[i], out);
  }
  return out;
}

WStringList ParseEscapedList(std::wstring_view text) {
  WStringList items;
  if (text.empty()) return items;
  std::wstring current;
  bool escaped = false;
  for (const wchar_t c : text) {
    if (escaped) {
      if (c != L'\\' && c != L';') {
        throw exceptions::error(exceptions::error_formatted, "unexpected escape character '{}'", std::wstring(1, c));
      }
      current.push_back(c);
      escaped = false;
    } else if (c == L'\\') {
      escaped = true;
    } else if (c == L';') {
      items.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (escaped) throw exceptions::error("unexpected end of input");
  items.push_back(std::move(current));
  return items;
}

Blob ListToBytes(const WStringList& list) {
  Blob out;
  for (const std::wstring& item : list) {
    const Blob units = platform::to_utf16le(item);
    out.insert(out.end(), units.begin(), units.end());
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

WStringList ListFromBytes(const std::uint8_t* data, std::size_t size) {
  WStringList items;
  const std::size_t units = size / 2;
  std::size_t item_start = 0;
  for (std::size_t i = 0; i + 1 < units; ++i) {
    if (data[2 * i] != 0 || data[2 * i + 1] != 0) continue;
    items.push_back(platform::from_utf16le(data + 2 * item_start, 2 * (i - item_start)));
    item_start = i + 1;
  }
  return items;
}

}  // namespace plx::settings_lite
