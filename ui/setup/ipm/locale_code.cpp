// A locale's language and country codes, and the language name of the address's "p_lng".
#include <cwctype>

#include "platform/windows.h"
#include "ui/setup/ipm/ipm_keys.h"
#include "ui/setup/ipm/ipm_url.h"

namespace {

constexpr int kLanguageNameLength = 20;

bool ReadLower(LCID locale, LCTYPE type, std::wstring& text) {
  wchar_t part[kLanguageNameLength + 1] = {};
  if (GetLocaleInfoW(locale, type, part, kLanguageNameLength) <= 0 || part[0] == L'\0') return false;
  text = part;
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return true;
}

}  // namespace

bool GetLocaleCode(LCID locale, std::wstring& text) {
  std::wstring language;
  std::wstring country;
  if (!ReadLower(locale, LOCALE_SISO639LANGNAME, language) || !ReadLower(locale, LOCALE_SISO3166CTRYNAME, country))
    return false;
  text = language + L"-" + country;
  return true;
}

namespace ipm {

std::wstring LanguageName(std::uint16_t language) {
  // The service names traditional Chinese by its country.
  if (language == 1028) return L"tw";
  wchar_t name[kLanguageNameLength + 1] = {};
  if (GetLocaleInfoW(language, LOCALE_SISO639LANGNAME, name, kLanguageNameLength) <= 0 || name[0] == L'\0')
    return L"en";
  return name;
}

}  // namespace ipm
