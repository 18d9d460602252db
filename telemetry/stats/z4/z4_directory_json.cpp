#include "telemetry/stats/z4/z4_directory_json.h"

#include <vector>

#include <fmt/format.h>

#include "base/environment/platform_kind.h"
#include "base/files/directories/directory_enum.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "platform/files/files.h"
#include "platform/windows.h"

namespace plx::stats {

namespace {

const log::LogSite kSite("z4stats", "6C1D93A0", __LINE__);

const char* PlatformName(std::uint32_t platform) {
  switch (platform) {
    case environment::x86:
      return "x86";
    case environment::x64:
      return "x64";
    case environment::arm64:
      return "arm64";
    default:
      return nullptr;
  }
}

}  // namespace

bool DirectoryToJson(Json::Value& output, const std::wstring& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const std::wstring path = files::remove_trailing_backslash(folder);
  std::vector<files::FileDetails> entries;
  try {
    files::enum_directory_details(path, entries, L"*.*", true, false);
  } catch (const exceptions::error& error) {
    log::Warning(kSite, error, "Z4 Stats: folder '{}' left out", platform::to_utf8(path));
    return false;
  }
  Json::Value objects(Json::arrayValue);
  for (const files::FileDetails& entry : entries) {
    const bool is_folder = entry.attributes & FILE_ATTRIBUTE_DIRECTORY;
    if (!is_folder && entry.size == ~0ULL) {
      log::Warning(kSite, "Z4 Stats: the size of '{}' cannot be read; folder '{}' left out",
                   platform::to_utf8(entry.path), platform::to_utf8(path));
      return false;
    }
    Json::Value object(Json::objectValue);
    object["path"] = platform::to_utf8(entry.path);
    object["size"] = Json::Int64(is_folder ? 0 : static_cast<std::int64_t>(entry.size));
    object["attributes"] = Json::UInt(entry.attributes);
    object["version"] =
        fmt::format("{}.{}.{}.{}", entry.version[0], entry.version[1], entry.version[2], entry.version[3]);
    if (const char* name = PlatformName(entry.platform)) object["platform"] = name;
    objects.append(std::move(object));
  }
  for (Json::Value& object : objects) output.append(std::move(object));
  return true;
}

}  // namespace plx::stats
