// The two caches of certificate revocation lists: one map for the whole process and the file
// "crl_cache.json" in the product's data folder, shared by every run. A URL is fetched only when neither holds
// an entry for it younger than 720 minutes; a failed fetch is kept as an empty entry for as long. The file's
// layout is in docs/formats/kyrn-signed-data.md.
//
// Threading: one process-wide mutex guards the map and every read and write of the file in this process; the
// fetch runs outside it (two threads may fetch one URL at once; the later store wins). Processes do not lock
// each other out: the file is replaced whole on each save.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "remote/kyrn/jws/jws_log.h"

namespace plx::jwsutils {

struct CrlCacheEntry {
  std::string content;       // the DER list as fetched; may be empty
  std::int64_t fetched = 0;  // 100-ns ticks since 1970 (UTC), the system clock
};

using CrlCacheMap = std::unordered_map<std::string, CrlCacheEntry>;

// Fresh while fetched less than 720 whole minutes before `now`; a fetch time in the future is stale.
bool IsFresh(const CrlCacheEntry& entry, std::int64_t now);

// The CRL bytes of `url` (possibly empty), from a fresh cache entry or fetched.
std::string GetCrlContent(const std::string& url, const Logger& logger);
// The body of a GET of `url` (http or https only, also after a redirect; at most 10 MiB), or empty on any
// failure.
std::string FetchCrl(const std::string& url, const Logger& logger);

CrlCacheMap LoadCrlDiskCache(const Logger& logger);
void SaveCrlDiskCache(const CrlCacheMap& map, const Logger& logger);
std::wstring GetCrlCacheFilePath(const Logger& logger);

// The file's text to a map: usable members only (an object with "crlContent", a string of code points up to
// 255, and an integer "lastFetched"). A root that is no object logs "Disk cache file format invalid.", text that is
// no JSON "Failed to parse disk cache: {}"; both give an empty map.
CrlCacheMap ParseCrlDiskCache(std::string_view text, const Logger& logger);
// The map as the file's text, indented by four spaces.
std::string CrlDiskCacheText(const CrlCacheMap& map);

}  // namespace plx::jwsutils
