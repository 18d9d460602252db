// CLSIDFromString for the braced GUID form; ProgIDs are not registered on this machine.
#include <string_view>

#include "platform/com.h"
#include "platform/known_folders.h"

namespace {

bool hex_digits(const wchar_t* text, int count, std::uint64_t& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    const wchar_t c = text[i];
    int digit;
    if (c >= L'0' && c <= L'9') digit = c - L'0';
    else if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
    else return false;
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  return true;
}

}  // namespace

HRESULT WINAPI CLSIDFromString(LPCWSTR text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  const std::wstring_view s(text);
  if (s.size() != 38 || s[0] != L'{' || s[37] != L'}' || s[9] != L'-' || s[14] != L'-' || s[19] != L'-' ||
      s[24] != L'-')
    return CO_E_CLASSSTRING;
  std::uint64_t v = 0;
  CLSID out{};
  if (!hex_digits(text + 1, 8, v)) return CO_E_CLASSSTRING;
  out.Data1 = static_cast<std::uint32_t>(v);
  if (!hex_digits(text + 10, 4, v)) return CO_E_CLASSSTRING;
  out.Data2 = static_cast<std::uint16_t>(v);
  if (!hex_digits(text + 15, 4, v)) return CO_E_CLASSSTRING;
  out.Data3 = static_cast<std::uint16_t>(v);
  const int at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!hex_digits(text + at[i], 2, v)) return CO_E_CLASSSTRING;
    out.Data4[i] = static_cast<std::uint8_t>(v);
  }
  *clsid = out;
  return S_OK;
}
