// The writing of the embedded clean-up tool and the locale number format (see small_services.h).
#include <algorithm>
#include <cwchar>

#include <fmt/xchar.h>
#include <memory>
#include <new>

#include "base/files/operations/file_content.h"
#include "base/files/operations/file_resources.h"
#include "framework/exceptions/exceptions.h"
#include "net/download/small_services/small_services.h"
#include "platform/windows.h"

namespace plx::downloader {

namespace {

constexpr std::uint16_t k_clean_up_tool = 54869;

// Reads a locale setting that Windows hands out as text. wcstoul stops at the first character that
// is no digit, so a grouping of "3;0" gives 3, groups of three. When the query fails the zeroed
// text gives 0.
UINT LocaleNumber(LCTYPE type) {
  wchar_t text[16] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, 16);
  return static_cast<UINT>(std::wcstoul(text, nullptr, 10));
}

}  // namespace

bool WriteResourceToFile(HMODULE module, const wchar_t* path) {
  try {
    // Loaded before the file is touched, so a load that throws leaves whatever lies at `path` as
    // it was.
    const auto bytes = files::load_file_resource(k_clean_up_tool, module);
    files::set_file_content(path, bytes.data(), bytes.size(), files::content_create_always);
    return true;
  } catch (const exceptions::detail::base&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int FormatNumberLocale(double value, wchar_t* buffer, int size) {
  if (size <= 0 || !buffer) return 0;
  std::unique_ptr<wchar_t[]> plain(new (std::nothrow) wchar_t[static_cast<std::size_t>(size)]);
  if (!plain) return 0;
  // "%.*f" with precision 2, cut to the buffer.
  const std::wstring printed = fmt::format(L"{:.2f}", value);
  // One place stays free for the terminator: "1234.50" with a size of 5 keeps "1234".
  const std::size_t kept = std::min(printed.size(), static_cast<std::size_t>(size) - 1);
  std::wmemcpy(plain.get(), printed.data(), kept);
  plain[kept] = 0;
  wchar_t decimal[16] = {};
  wchar_t thousand[16] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 16);
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousand, 16);
  // GetNumberFormatW takes plain digits with '.' as the decimal point, which fmt prints in every
  // locale; the user's separators come in only through this structure.
  NUMBERFMTW format{};
  format.NumDigits = 2;
  format.LeadingZero = LocaleNumber(LOCALE_ILZERO);
  format.Grouping = LocaleNumber(LOCALE_SGROUPING);
  format.lpDecimalSep = decimal;
  format.lpThousandSep = thousand;
  format.NegativeOrder = LocaleNumber(LOCALE_INEGNUMBER);
  const int written = GetNumberFormatW(LOCALE_USER_DEFAULT, 0, plain.get(), &format, buffer, size);
  // A grouped text that does not fit ends in the fallback: "1,234.50" needs 9 places, so a size of
  // 8 yields "1234.50" and 7.
  if (written > 0) return written;
  std::wcsncpy(buffer, plain.get(), static_cast<std::size_t>(size));
  buffer[size - 1] = 0;
  return static_cast<int>(std::wcslen(buffer));
}

}  // namespace plx::downloader
