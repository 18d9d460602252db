#include "telemetry/client/time_zone.h"

#include <cmath>
#include <ctime>
#include <mutex>

namespace plx::tolbin_client {

std::int32_t CurrentTimeZoneMinutes() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  std::tm utc{};
  {
    // localtime and gmtime share one static buffer.
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    local = *std::localtime(&now);
    utc = *std::gmtime(&now);
  }
  // Both read back as standard time: the difference is the whole offset, daylight saving included.
  local.tm_isdst = 0;
  utc.tm_isdst = 0;
  const double seconds = std::difftime(std::mktime(&local), std::mktime(&utc));
  return static_cast<std::int32_t>(std::floor(seconds / 60.0 + 0.5));
}

}  // namespace plx::tolbin_client
