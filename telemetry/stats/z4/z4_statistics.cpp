#include "telemetry/stats/z4/z4_statistics.h"

#include <vector>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "offers/local_storage.h"
#include "platform/base/wide.h"
#include "services/compat/comp_checker.h"
#include "system/processes/services/services.h"
#include "telemetry/stats/z4/z4_directory_json.h"
#include "telemetry/stats/z4/z4_envelope.h"
#include "telemetry/stats/z4/z4_product_table.h"
#include "telemetry/stats/z4/z4_registry_json.h"

namespace plx::stats {

namespace {

const log::LogSite kSite("z4stats", "6C1D93A2", __LINE__);

constexpr wchar_t kServicesKey[] = L"SYSTEM\\CurrentControlSet\\Services\\";

// The key's tree in the 64-bit view, else in the 32-bit view; null when neither has it.
Json::Value KeyTree(const std::wstring& path) {
  Json::Value keys(Json::arrayValue);
  if (RegistryTreeToJson(path, Z4View::force64, keys) || RegistryTreeToJson(path, Z4View::force32, keys)) return keys;
  return Json::Value();
}

Json::Value Folder(const Json::Value& values, const char* member) {
  if (!values.isObject() || !values.isMember(member) || !values[member].isString()) return Json::Value();
  Json::Value files(Json::arrayValue);
  if (!DirectoryToJson(files, platform::from_utf8(values[member].asString()))) return Json::Value();
  return files;
}

}  // namespace

Z4ProductInfo CollectZ4ProductInfo(std::int32_t product_id) {
  Z4ProductInfo info;
  const auto product = Z4ProductTable(product_id);
  if (!product) return info;
  info.family = product->family;
  info.brand = product->brand;
  info.display_name = product->display_name;
  if (const std::wstring path = Z4InstallKeyPath(info.family, info.brand); !path.empty()) {
    info.install_key = KeyTree(path);
  }
  info.uninstall_key = KeyTree(Z4UninstallKeyPath(info.family, info.brand));
  if (const std::wstring service = Z4ServiceName(info.family, info.brand); !service.empty()) {
    Json::Value keys(Json::arrayValue);
    if (RegistryTreeToJson(kServicesKey + service, Z4View::native, keys)) info.service_key = std::move(keys);
  }
  if (info.install_key.isArray() && !info.install_key.empty()) {
    const Json::Value& values = info.install_key[0]["values"];
    info.program_folder = Folder(values, "program_folder");
    info.data_folder = Folder(values, "data_folder");
    info.setup_folder = Folder(values, "setup_folder");
  }
  return info;
}

Json::Value Z4ProductObject(const Z4ProductInfo& info) {
  Json::Value object(Json::objectValue);
  const auto add = [&object](const char* member, const Json::Value& array) {
    if (!array.isNull()) object[member] = array;
  };
  add("install_registry_key", info.install_key);
  add("uninstall_registry_key", info.uninstall_key);
  add("service_registry_key", info.service_key);
  const std::wstring service = Z4ServiceName(info.family, info.brand);
  bool running = false;
  try {
    running = !service.empty() && systools::IsServiceRunning(service);
  } catch (const exceptions::error&) {
    // a service that cannot be queried (not installed, among others) is not running
  }
  object["service_is_running"] = running;
  add("program_dir", info.program_folder);
  add("data_dir", info.data_folder);
  add("setup_dir", info.setup_folder);
  object["name"] = platform::to_utf8(info.display_name);
  return object;
}

}  // namespace plx::stats

void LocalStorage::CollectZ4Statistics() {
  using namespace plx;
  if (z4_blocking_stats == 0) {
    log::Notice(stats::kSite, "Z4 Stats: disabled");
    return;
  }
  log::Notice(stats::kSite, "Z4 Stats: enabled ({})", z4_blocking_stats);
  Json::Value payload;
  const std::vector<CompIssue> issues =
      compatibility_checker ? compatibility_checker->GetIssues() : std::vector<CompIssue>{};
  for (const CompIssue& issue : issues) {
    if (issue.id < 9 || issue.id > 31) continue;
    payload["products"].append(stats::Z4ProductObject(stats::CollectZ4ProductInfo(issue.id)));
  }
  const std::string styled = payload.toStyledString();
  stats::WriteZ4File(*this, L"Z4Stats.txt", styled);
  log::Notice(stats::kSite, "Z4 Stats: sending stats (payload size {}B)", styled.size());
  stats::SendZ4Event(*this, payload);
}
