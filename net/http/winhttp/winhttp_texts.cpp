#include "net/http/winhttp/winhttp_texts.h"

#include <chrono>
#include <cstdio>

namespace plx::net {

std::string SecureFailureText(std::uint32_t flags) {
  static const struct {
    std::uint32_t flag;
    const char* text;
  } k_texts[] = {
      {0x1, "Certification revocation checking has been enabled, but the revocation check failed to verify whether a "
            "certificate has been revoked. The server used to check for revocation might be unreachable."},
      {0x2, "SSL certificate is invalid."},
      {0x4, "SSL certificate was revoked."},
      {0x8, "The function is unfamiliar with the Certificate Authority that generated the server's certificate."},
      {0x10, "SSL certificate common name (host name field) is incorrect, for example, if you entered "
             "www.example.com and the common name on the certificate says www.example.org."},
      {0x20, "SSL certificate date that was received from the server is bad. The certificate is expired."},
      {0x80000000, "The application experienced an internal error loading the SSL libraries."},
  };
  std::string text;
  for (const auto& entry : k_texts) {
    if ((flags & entry.flag) == 0) continue;
    if (!text.empty()) text.push_back('\n');
    text += entry.text;
  }
  return text;
}

std::string FormatHttpDate(std::int64_t seconds_since_1970) {
  using namespace std::chrono;
  // Years outside 0..9999 have no four-digit form.
  constexpr std::int64_t k_first = -62167219200;   // 0000-01-01
  constexpr std::int64_t k_last = 253402300799;    // 9999-12-31 23:59:59
  if (seconds_since_1970 < k_first || seconds_since_1970 > k_last) return {};
  static const char* const k_days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const k_months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const sys_seconds instant{seconds{seconds_since_1970}};
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss<seconds> clock{instant - day};
  char buffer[100];
  std::snprintf(buffer, sizeof(buffer), "%s, %02u %s %04d %02d:%02d:%02d GMT", k_days[weekday{day}.c_encoding()],
                static_cast<unsigned>(date.day()), k_months[static_cast<unsigned>(date.month()) - 1],
                static_cast<int>(date.year()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
  return buffer;
}

namespace winhttp {

std::string ChunkSizeLine(std::uint64_t size) {
  char buffer[24];
  std::snprintf(buffer, sizeof(buffer), "%llx\r\n", static_cast<unsigned long long>(size));
  return buffer;
}

std::int64_t SystemTimeToSeconds(const SYSTEMTIME& time) {
  using namespace std::chrono;
  const sys_days day{year{time.wYear} / month{time.wMonth} / std::chrono::day{time.wDay}};
  return duration_cast<seconds>(day.time_since_epoch()).count() + time.wHour * 3600 + time.wMinute * 60 + time.wSecond;
}

}  // namespace winhttp
}  // namespace plx::net
