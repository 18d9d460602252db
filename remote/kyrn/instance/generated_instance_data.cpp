/*
 * Builds the instance data of a modular product from the folders on disk instead of from a
 * received document. GetAppModules scans the branding data folder and makes one module per
 * subfolder with a policy file; GetInstanceJson joins those modules with the fixed identity texts
 * into one JSON document. Both results are kept after the first success and guarded by the
 * registry's mutex, which has to be recursive because GetInstanceJson calls GetAppModules while
 * holding it. The getters for a single policy or branding set always throw, since such data exist
 * per module only.
 */
#include "remote/kyrn/instance/generated_instance_data.h"

#include <locale>
#include <mutex>

#include "base/files/paths/path_names.h"
#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "remote/kyrn/branding/branding_lib.h"
#include "remote/kyrn/paths/paths.h"
#include "remote/kyrn/registry/object_instances.h"

namespace plx::kyrn {

namespace {

// The policy subfolder of a module folder.
constexpr const wchar_t* k_policy_folder = L"policy";

}  // namespace

GeneratedModularProductInstanceDataImpl::GeneratedModularProductInstanceDataImpl(IObjectInstances& instances,
                                                                                 std::wstring product_id)
    : ProductInstanceDataBase(std::move(product_id)), ObjectBase(instances, "kyrn_pidta", "5E81C2AA") {}

// The brand is tested on each call, not in the constructor, so an object for another brand can
// exist and list its modules; only the identity texts, and the document that needs them, fail.
std::wstring GeneratedModularProductInstanceDataImpl::ForOwnBrand(const wchar_t* value, const char* what) {
  const branding::Brand brand = Instances().GetBrandingLib().GetBrand();
  if (brand != branding::Brand::dorad) {
    throw plx::exceptions::error(plx::exceptions::error_formatted, 50, "{} for brand {} is not defined", what,
                                 static_cast<std::uint32_t>(brand));
  }
  return value;
}

std::wstring GeneratedModularProductInstanceDataImpl::GetSchemaCategory() {
  return ForOwnBrand(L"DORAD_APP_W", "Schema Category");
}
std::wstring GeneratedModularProductInstanceDataImpl::GetSchemaVersion() {
  return ForOwnBrand(L"1.0.0.0", "Schema Version");
}
std::wstring GeneratedModularProductInstanceDataImpl::GetTemplateCategory() {
  return ForOwnBrand(L"DORAD_APP_W_4571_1062590_121686_APP", "Template Category");
}
std::wstring GeneratedModularProductInstanceDataImpl::GetTemplateVersion() {
  return ForOwnBrand(L"1.0.0.0", "Template Version");
}

std::shared_ptr<ini::ini_file> GeneratedModularProductInstanceDataImpl::GetPolicy() {
  throw exceptions::KyrnError(50, "Modular data do not have singular policy data.");
}

std::wstring GeneratedModularProductInstanceDataImpl::GetPolicyFilePath() {
  throw exceptions::KyrnError(50, "Modular data do not have singular policy file.");
}

CoreBrandingNodes GeneratedModularProductInstanceDataImpl::GetCoreBranding() {
  throw exceptions::KyrnError(50, "Modular data do not have single core branding array");
}

const AppModules& GeneratedModularProductInstanceDataImpl::GetAppModules() {
  const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
  // A flag marks the list as built, not its size, so a folder without modules is scanned once and
  // the empty list is kept.
  if (modules_built_) return modules_;
  const std::wstring folder = Instances().GetPaths().GetInstallBrandingDataFolder(product_id_);
  auto files = Instances().GetFilesWrapper();
  std::vector<std::wstring> names;
  files->enum_directory(
      folder, L"*",
      [&](const std::wstring&, const WIN32_FIND_DATAW& entry) {
        // The callback only collects folder names; the policy files are looked up after the
        // enumeration has ended.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names.emplace_back(entry.cFileName);
      },
      0);
  AppModules modules;
  const std::locale locale;
  for (const std::wstring& name : names) {
    const std::wstring policy = files::CombinePath(files::CombinePath(files::CombinePath(folder, name), k_policy_folder),
                                                   L"policy.def");
    // A subfolder without its policy file is no module and is passed over silently.
    if (!files->file_exists(policy)) continue;
    std::wstring manifest = name;
    // Only the manifest name is upper-cased, by the global locale; the category keeps the folder's
    // spelling. A folder "mail" gives the manifest "MAIL_MODULE_TEMPLATE" and the category "mail".
    for (wchar_t& c : manifest) c = std::toupper(c, locale);
    Json::Value module;
    module["manifest"] = strings::to_narrow_utf8(manifest + L"_MODULE_TEMPLATE");
    module["category"] = strings::to_narrow_utf8(name);
    Json::Value& node = module["data"]["coreBranding"]["policy"];
    node["downloadUrl"] = "";
    node["fileLocation"] = strings::to_narrow_utf8(policy);
    modules.push_back(std::make_shared<LagAppModule>(Instances(), product_id_, module, ProductInstanceType::Installer));
  }
  // Stored only once the whole list is complete: an exception above leaves the flag unset, and the
  // next call scans again. Later calls do not replace the list, so the returned reference outlives
  // the lock.
  modules_ = std::move(modules);
  modules_built_ = true;
  return modules_;
}

const Json::Value& GeneratedModularProductInstanceDataImpl::GetInstanceJson() {
  const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
  // Null means not built yet. The document grows in a local value, so a throw for a foreign brand
  // leaves this member null and a later call starts afresh.
  if (!document_.isNull()) return document_;
  Json::Value document;
  Json::Value& meta = document["pi_data"]["metaData"];
  meta["Schema"]["category"] = strings::to_narrow_utf8(GetSchemaCategory());
  meta["Schema"]["version"] = strings::to_narrow_utf8(GetSchemaVersion());
  meta["category"] = strings::to_narrow_utf8(GetTemplateCategory());
  meta["version"] = strings::to_narrow_utf8(GetTemplateVersion());
  const AppModules& modules = GetAppModules();
  Json::Value& list = document["pi_data"]["data"]["applicationModules"];
  // Set explicitly so that a product without modules gets an empty array; otherwise the member
  // would stay null.
  list = Json::Value(Json::arrayValue);
  for (Json::ArrayIndex i = 0; i < modules.size(); ++i) {
    list[i]["manifest"] = strings::to_narrow_utf8(modules[i]->GetManifest());
    list[i]["data"]["coreBranding"]["policy"]["fileLocation"] = strings::to_narrow_utf8(modules[i]->GetPolicyFilePath());
  }
  document_ = std::move(document);
  return document_;
}

}  // namespace plx::kyrn
