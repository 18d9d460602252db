/*
 * Serves revocation lists by URL from a process-wide map, then from a JSON file, and at last by a
 * fetch whose result is written to both. Freshness is judged in 100-ns ticks in memory, while the
 * file holds whole seconds and the list bytes recoded as UTF-8 text. The load and save functions
 * take no lock themselves; GetCrlContent holds the mutex around them and lets it go for the fetch.
 * Problems with the file are logged and treated as an empty cache or a skipped save.
 */
#include "remote/kyrn/jws/crl_cache.h"

#include <json/json.h>

#include <memory>
#include <mutex>

#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "products/lumic/product_records.h"
#include "settings/product_paths/product_paths.h"

namespace plx::jwsutils {

namespace {

constexpr const char* k_source = "505EA5D2";
constexpr std::int64_t k_ticks_per_second = 10000000;
constexpr std::int64_t k_ticks_per_minute = 600000000;
constexpr std::int64_t k_fresh_minutes = 720;

// A function-local static is built on first use, and C++ makes that construction thread-safe, so
// the lock is ready even for a call made during static initialisation.
std::mutex& CacheLock() {
  static std::mutex lock;
  return lock;
}

CrlCacheMap& StaticCache() {
  static CrlCacheMap cache;
  return cache;
}

std::int64_t NowTicks() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // FILETIME counts from 1601; the constant is the number of 100-ns ticks from there to 1970, so
  // the result compares directly with CrlCacheEntry::fetched.
  return static_cast<std::int64_t>(ticks) - 116444736000000000LL;
}

// Each byte as the code point of the same value, in UTF-8: every byte value survives the JSON text.
std::string BytesAsUtf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      text.push_back(static_cast<char>(b));
    } else {
      // Two bytes cover the values 0x80 to 0xFF. For 0xE9 the top two bits give 0xC0 | 3 = 0xC3
      // and the low six give 0x80 | 0x29 = 0xA9.
      text.push_back(static_cast<char>(0xC0 | (b >> 6)));
      text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return text;
}

// The inverse; false for text with a code point above 255 or a malformed sequence.
bool Utf8AsBytes(const std::string& text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      bytes.push_back(static_cast<char>(b));
    } else if ((b == 0xC2 || b == 0xC3) && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      bytes.push_back(static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsFresh(const CrlCacheEntry& entry, std::int64_t now) {
  // The comparison comes first so that a clock set back cannot yield a negative age, which would
  // pass as fresh. The division drops part minutes: 719 minutes 59 seconds counts as 719 and is
  // fresh, 720 minutes exactly is stale.
  return now >= entry.fetched && (now - entry.fetched) / k_ticks_per_minute < k_fresh_minutes;
}

CrlCacheMap ParseCrlDiskCache(std::string_view text, const Logger& logger) {
  CrlCacheMap map;
  Json::Value root;
  // Blank text skips the parser and leaves `root` null, so it is reported as an invalid format
  // rather than as a parse failure.
  if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
      WriteLog(logger, k_source, log::error, __LINE__, "Failed to parse disk cache: {}", errors);
      return map;
    }
  }
  if (!root.isObject()) {
    WriteLog(logger, k_source, log::error, __LINE__, "Disk cache file format invalid.");
    return map;
  }
  for (const std::string& url : root.getMemberNames()) {
    const Json::Value& member = root[url];
    if (!member.isObject()) continue;
    const Json::Value& content = member["crlContent"];
    const Json::Value& fetched = member["lastFetched"];
    if (!content.isString() || !fetched.isIntegral()) continue;
    // An unsigned number above INT64_MAX is integral but no Int64; it becomes -1 and is dropped by
    // the range check below.
    const std::int64_t seconds = fetched.isInt64() ? fetched.asInt64() : -1;
    // Seconds that do not fit the tick count make no entry.
    if (seconds < 0 || seconds > INT64_MAX / k_ticks_per_second) continue;
    CrlCacheEntry entry;
    if (!Utf8AsBytes(content.asString(), entry.content)) continue;
    entry.fetched = seconds * k_ticks_per_second;
    map[url] = std::move(entry);
  }
  WriteLog(logger, k_source, log::info, __LINE__, "Disk cache loaded from crl_cache.json.");
  return map;
}

std::string CrlDiskCacheText(const CrlCacheMap& map) {
  Json::Value root(Json::objectValue);
  for (const auto& [url, entry] : map) {
    Json::Value member(Json::objectValue);
    member["crlContent"] = BytesAsUtf8(entry.content);
    // The part second is dropped: 15999999 ticks are stored as 1 and load as 10000000. An entry
    // can thus only look slightly older after a reload, never newer than it was.
    member["lastFetched"] = Json::Int64(entry.fetched / k_ticks_per_second);
    root[url] = member;
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "    ";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, root);
}

std::wstring GetCrlCacheFilePath(const Logger& logger) {
  std::wstring folder;
  const auto& product = branding::GetThisProduct();
  if (product.lumic_enabled) {
    WriteLog(logger, k_source, log::debug, __LINE__, "It's Lumic. Using Lumic data directory for caching CRL.");
    folder = lumic::get_product_data_dir(product.product_id, L"");
  } else {
    WriteLog(logger, k_source, log::debug, __LINE__, "It's Mervik. Using Mervik data directory for caching CRL.");
    folder = ::ProductDataFolder();
  }
  // A separator is added only where needed: "C:\Data" and "C:\Data\" give the same path. An empty
  // folder gives the bare file name, which is relative to the current directory.
  const std::wstring path =
      folder + (folder.empty() || folder.back() == L'\\' || folder.back() == L'/' ? L"" : L"\\") + L"crl_cache.json";
  WriteLog(logger, k_source, log::debug, __LINE__, "CRL cache file path: {}", path);
  return path;
}

CrlCacheMap LoadCrlDiskCache(const Logger& logger) {
  const std::wstring path = GetCrlCacheFilePath(logger);
  std::vector<std::uint8_t> bytes;
  try {
    bytes = files::get_file_content(path);
  } catch (const exceptions::error&) {
    WriteLog(logger, k_source, log::info, __LINE__, "No disk cache file (crl_cache.json) found. Starting fresh.");
    return {};
  }
  return ParseCrlDiskCache(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), logger);
}

void SaveCrlDiskCache(const CrlCacheMap& map, const Logger& logger) {
  const std::wstring path = GetCrlCacheFilePath(logger);
  const std::string text = CrlDiskCacheText(map);
  try {
    files::set_file_content(path, text.data(), text.size(), files::content_create_always);
  } catch (const exceptions::error&) {
    WriteLog(logger, k_source, log::error, __LINE__, "Unable to open disk cache file (crl_cache.json) for writing.");
    return;
  }
  WriteLog(logger, k_source, log::debug, __LINE__, "Disk cache saved successfully to crl_cache.json.");
}

std::string GetCrlContent(const std::string& url, const Logger& logger) {
  // Taken once, before the lock and the fetch, so a stored entry's age also includes the time the
  // fetch took.
  const std::int64_t now = NowTicks();
  {
    const std::lock_guard<std::mutex> guard(CacheLock());
    CrlCacheMap& cache = StaticCache();
    if (const auto found = cache.find(url); found != cache.end()) {
      if (IsFresh(found->second, now)) {
        WriteLog(logger, k_source, log::debug, __LINE__, "Using static cached CRL content for URL (static cache): {}", url);
        return found->second.content;
      }
      WriteLog(logger, k_source, log::info, __LINE__, "Static cache entry expired for URL: {}", url);
    }
    const CrlCacheMap disk = LoadCrlDiskCache(logger);
    if (const auto found = disk.find(url); found == disk.end()) {
      WriteLog(logger, k_source, log::info, __LINE__, "No disk cache entry found for URL: {}", url);
    } else if (IsFresh(found->second, now)) {
      WriteLog(logger, k_source, log::debug, __LINE__, "Using cached CRL content for URL (disk cache): {}", url);
      // The copy keeps the fetch time from the file; stamping it with `now` would prolong the
      // entry's life each time a new process picked it up.
      cache[url] = found->second;
      return found->second.content;
    } else {
      WriteLog(logger, k_source, log::info, __LINE__, "Disk cache entry expired for URL: {}", url);
    }
  }
  // The guard's block has ended here, so a slow server does not hold up other threads that need a
  // cached list.
  std::string content = FetchCrl(url, logger);
  const std::lock_guard<std::mutex> guard(CacheLock());
  StaticCache()[url] = CrlCacheEntry{content, now};
  // The file is read again before the save, because other threads or processes may have added URLs
  // during the fetch; saving the earlier copy would drop them. Just this URL's entry is replaced.
  CrlCacheMap disk = LoadCrlDiskCache(logger);
  disk[url] = CrlCacheEntry{content, now};
  SaveCrlDiskCache(disk, logger);
  return content;
}

}  // namespace plx::jwsutils
