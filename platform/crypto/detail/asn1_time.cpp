/*
 * Turns a calendar time into FILETIME ticks by way of Unix seconds, reading it as UTC whatever the
 * local time zone.
 */
#include "platform/crypto/detail/asn1_time.h"

#include <ctime>

namespace plx::platform::detail {

FILETIME filetime_of(const ASN1_TIME* t) {
  std::tm tm{};
  FILETIME ft{};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return ft;
  const long long unix_seconds = timegm(&tm);
  // Seconds before 1970 are negative, but the unsigned sum wraps back into range: -1 gives
  // 11644473599 seconds after 1601.
  const unsigned long long ticks = (static_cast<unsigned long long>(unix_seconds) + 11644473600ull) * 10000000ull;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

}  // namespace plx::platform::detail
