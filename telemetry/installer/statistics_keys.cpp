#include "telemetry/installer/statistics_keys.h"

#include <algorithm>

namespace plx::stats {

namespace {

const std::map<std::string, std::string, std::less<>> kKeys = {
    {"DataFolder", "data_folder"},
    {"ProductVersion", "product_version"},
    {"ProgramFolder", "program_folder"},
    {"SetupFolder", "setup_folder"},
    {"SetupVersion", "setup_version"},
    {"StateSig", "state_sig"},
    {"Version", "version"},
    {"DependOnService", "depend_on_service"},
    {"Description", "description"},
    {"DisplayName", "display_name"},
    {"ErrorControl", "error_control"},
    {"ImagePath", "image_path"},
    {"ObjectName", "object_name"},
    {"Start", "start"},
    {"Type", "type"},
    {"DisplayIcon", "display_icon"},
    {"DisplayVersion", "display_version"},
    {"EstimatedSize", "estimated_size"},
    {"InstallLocation", "install_location"},
    {"Publisher", "publisher"},
    {"Uninstall", "uninstall"},
    {"VersionMajor", "version_major"},
    {"VersionMinor", "version_minor"},
    {"FailureActions", "failure_actions"},
};

}  // namespace

const std::map<std::string, std::string, std::less<>>& RegistryStatisticsKeys() { return kKeys; }

std::string StatisticsKeyOf(std::string_view value_name) {
  const auto found = kKeys.find(value_name);
  if (found != kKeys.end()) return found->second;
  std::string key(value_name);
  // ASCII letters only: value names are reported byte for byte otherwise.
  std::transform(key.begin(), key.end(), key.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return key;
}

}  // namespace plx::stats
