// Fuzz target: the name codec of the registry form of a settings store over arbitrary UTF-16 text (surrogate
// code units stand for themselves as 'x'). A name without "%" decodes to itself; the encoding of a decoded
// name decodes back to it; only a name that ends in "%" fails, with "Invalid Url encoded string.".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "settings/product/storage/settings_key_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring name;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const wchar_t unit = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    name.push_back(unit >= 0xD800 && unit <= 0xDFFF ? L'x' : unit);
  }
  std::wstring decoded;
  try {
    decoded = plx::settings::DecodeSettingsKeyName(name);
  } catch (const plx::exceptions::error& error) {
    if (name.empty() || name.back() != L'%' || std::strcmp(error.what(), "Invalid Url encoded string.") != 0) std::abort();
    return 0;
  }
  if (!name.empty() && name.back() == L'%') std::abort();
  if (name.find(L'%') == std::wstring::npos && decoded != name) std::abort();
  if (plx::settings::DecodeSettingsKeyName(plx::settings::EncodeSettingsKeyName(decoded)) != decoded) std::abort();
  return 0;
}
