// The locale table of the simulated machine and the number format over it (see locales.h).
#include "platform/locales.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/errors.h"
#include "platform/system_info.h"

namespace {

struct locale_entry {
  LCID id;
  const wchar_t* name;
  const wchar_t* decimal;
  const wchar_t* thousand;
  const wchar_t* grouping;
  const wchar_t* digits;
  const wchar_t* leading_zero;
  const wchar_t* negative;
};

const locale_entry k_locales[] = {
    {0x0409, L"en-US", L".", L",", L"3;0", L"2", L"1", L"1"},
    {0x0407, L"de-DE", L",", L".", L"3;0", L"2", L"1", L"1"},
};

const locale_entry* find_locale(LCID locale) {
  if (locale == LOCALE_USER_DEFAULT || locale == 0) locale = GetUserDefaultLCID();
  if (locale == LOCALE_SYSTEM_DEFAULT) locale = GetSystemDefaultLCID();
  for (const auto& e : k_locales) {
    if (e.id == (locale & 0xFFFF)) return &e;
  }
  return nullptr;
}

int put(const std::wstring& text, LPWSTR out, int chars) {
  const int needed = static_cast<int>(text.size()) + 1;
  if (chars == 0) return needed;
  if (!out || chars < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wmemcpy(out, text.c_str(), text.size() + 1);
  return needed;
}

// Rounds the digit strings half up to `digits` fraction digits.
void round_to(std::wstring& whole, std::wstring& fraction, std::size_t digits) {
  if (fraction.size() <= digits) {
    fraction.append(digits - fraction.size(), L'0');
    return;
  }
  const bool up = fraction[digits] >= L'5';
  fraction.resize(digits);
  if (!up) return;
  for (std::size_t i = fraction.size(); i-- > 0;) {
    if (fraction[i] != L'9') {
      ++fraction[i];
      return;
    }
    fraction[i] = L'0';
  }
  for (std::size_t i = whole.size(); i-- > 0;) {
    if (whole[i] != L'9') {
      ++whole[i];
      return;
    }
    whole[i] = L'0';
  }
  whole.insert(whole.begin(), L'1');
}

}  // namespace

int WINAPI GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int chars) {
  const locale_entry* e = find_locale(locale);
  const wchar_t* text = nullptr;
  if (e) {
    switch (type) {
      case LOCALE_SDECIMAL: text = e->decimal; break;
      case LOCALE_STHOUSAND: text = e->thousand; break;
      case LOCALE_SGROUPING: text = e->grouping; break;
      case LOCALE_IDIGITS: text = e->digits; break;
      case LOCALE_ILZERO: text = e->leading_zero; break;
      case LOCALE_INEGNUMBER: text = e->negative; break;
      case LOCALE_SNAME: text = e->name; break;
      default: break;
    }
  }
  if (!text || chars < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return put(text, data, chars);
}

int WINAPI GetNumberFormatW(LCID locale, DWORD flags, LPCWSTR value, const NUMBERFMTW* format, LPWSTR number,
                            int chars) {
  const locale_entry* e = find_locale(locale);
  if (!e || !value || chars < 0 || (format && flags != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring text = value;
  const bool negative = !text.empty() && text[0] == L'-';
  if (negative) text.erase(0, 1);
  const std::size_t point = text.find(L'.');
  std::wstring whole = text.substr(0, point);
  std::wstring fraction = point == std::wstring::npos ? L"" : text.substr(point + 1);
  auto digits_only = [](const std::wstring& s) { return s.find_first_not_of(L"0123456789") == std::wstring::npos; };
  if ((whole.empty() && fraction.empty()) || !digits_only(whole) || !digits_only(fraction)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const UINT digits = format ? format->NumDigits : static_cast<UINT>(std::wcstoul(e->digits, nullptr, 10));
  const UINT leading_zero = format ? format->LeadingZero : static_cast<UINT>(std::wcstoul(e->leading_zero, nullptr, 10));
  const UINT grouping = format ? format->Grouping : static_cast<UINT>(std::wcstoul(e->grouping, nullptr, 10));
  const std::wstring decimal = format && format->lpDecimalSep ? format->lpDecimalSep : e->decimal;
  const std::wstring thousand = format && format->lpThousandSep ? format->lpThousandSep : e->thousand;
  const UINT order = format ? format->NegativeOrder : static_cast<UINT>(std::wcstoul(e->negative, nullptr, 10));

  round_to(whole, fraction, digits);
  while (whole.size() > 1 && whole[0] == L'0') whole.erase(0, 1);
  if (whole == L"0" && !leading_zero && digits > 0) whole.clear();
  if (whole.empty() && (leading_zero || digits == 0)) whole = L"0";
  std::wstring grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (grouping && i > 0 && (whole.size() - i) % grouping == 0) grouped += thousand;
    grouped += whole[i];
  }
  std::wstring body = grouped + (digits ? decimal + fraction : L"");
  const bool zero = (whole + fraction).find_first_not_of(L'0') == std::wstring::npos;
  std::wstring out = body;
  if (negative && !zero) {
    switch (order) {
      case 0: out = L"(" + body + L")"; break;
      case 2: out = L"- " + body; break;
      case 3: out = body + L"-"; break;
      case 4: out = body + L" -"; break;
      default: out = L"-" + body; break;
    }
  }
  return put(out, number, chars);
}
