/*
 * Brings the GUI's co-branding into line with the current policy, either installing the package it
 * names or removing what an earlier one left. The update asks the policy of the product, or of
 * each module of a modular product, and every policy with a url triggers a download on the spot.
 * Only after that is the flag in resources.ini set or cleared, so a framework error on the way
 * leaves the flag as it was. The download folder is a work area, while the GUI resources folder
 * holds the lasting result.
 */
#include "remote/kyrn/cobranding/cobranding_resources.h"

#include <cwctype>

#include "base/files/paths/path_names.h"
#include "base/files_wrapper/files_wrapper.h"
#include "platform/windows.h"
#include "remote/kyrn/instance/product_instance.h"
#include "remote/kyrn/instance/product_instance_data.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/text_tokens.h"

namespace plx::kyrn {

namespace {

constexpr const wchar_t* k_resources_ini = L"resources.ini";
constexpr const wchar_t* k_cobranding = L"cobranding";

std::wstring Join(std::wstring_view folder, std::wstring_view name) { return files::CombinePath(folder, name); }

bool IsHttps(const std::wstring& url) {
  constexpr std::wstring_view scheme = L"https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (static_cast<wchar_t>(std::towlower(url[i])) != scheme[i]) return false;
  }
  return true;
}

}  // namespace

void CobrandingResources::UpdateCobrandingGuiResources() {
  try {
    const std::shared_ptr<IProductInstanceDataInternal> data =
        Instances().GetProductInstance().GetThisProductInstanceData(false, false);
    if (!data) throw exceptions::KyrnError(1168, "No Product instance available");
    bool handled = false;
    if (data->IsModular()) {
      // The loop does not stop at the first hit: each module that names a package has it fetched,
      // in list order, so where two packages carry GUI files the later one stays. One hit is
      // enough to set the flag.
      for (const std::shared_ptr<ILagAppModule>& module : data->GetAppModules()) {
        if (module && HandlePolicy(module->GetPolicy())) handled = true;
      }
    } else {
      handled = HandlePolicy(data->GetPolicy());
    }
    // An exception from a download skips both branches and ends in the handler below.
    if (handled) {
      SetCobrandingResources();
    } else {
      ClearCobrandingResources();
    }
  } catch (const plx::exceptions::error& e) {
    LogException(log::error, __LINE__, e, "Failed to update co-branding Gui Resources");
  }
}

// False means that no package is named: no policy, no [Cobrand] section, or an empty url. True is
// returned only once the download has come back without an exception, so the caller may set the
// flag on it.
bool CobrandingResources::HandlePolicy(const std::shared_ptr<ini::ini_file>& policy) {
  if (!policy) return false;
  const ini::ini_section* section = policy->find_section_or_null(L"Cobrand");
  const std::wstring url = section ? section->get_string(L"url", L"") : std::wstring();
  if (url.empty()) return false;
  DownloadCobranding(url);
  return true;
}

void CobrandingResources::DownloadCobranding(const std::wstring& url) {
  IObjectInstances& instances = Instances();
  const std::wstring download =
      Join(instances.GetPaths().GetProductBrandingDataFolder(instances.GetBrandingLib().GetProductId()), k_cobranding);
  Log(log::info, __LINE__, "co-branding url before replacing tokens: {}", url);
  IBrandingProductInfo& info = instances.GetBrandingProductInfo();
  // The replacements run one after another on the growing text, so a token inside the server value
  // would be expanded by the later steps too. With version 25.3,
  // "{hostname}/{version.major}/{version.minor}/p.7z" ends in "/25/3/p.7z".
  std::wstring expanded = ReplaceEveryToken(url, L"{hostname}", instances.GetPaths().GetBrandingServerUrl());
  expanded = ReplaceEveryToken(expanded, L"{version.major}", info.GetVersionText(VersionTextFormat::Major));
  expanded = ReplaceEveryToken(expanded, L"{version.minor}", info.GetVersionText(VersionTextFormat::Minor));
  Log(log::info, __LINE__, "co-branding url after replacing tokens: {}", expanded);
  // The package replaces GUI resources: only a verified https transfer may bring it.
  if (!IsHttps(expanded)) {
    // The test looks at the expanded text because a url that begins with "{hostname}" takes its
    // scheme from the replaced value. Throwing here comes before any request is sent.
    throw exceptions::KyrnError(plx::exceptions::error_formatted, 87, L"co-branding url is not https: {}", expanded);
  }
  const HttpResult result = instances.GetHttp().Get(net::Url::FromWideString(expanded), net::HttpHeaders::Create());
  const std::shared_ptr<files::IFilesWrapper> files = instances.GetFilesWrapper();
  if (!result.body.empty()) {
    const std::wstring archive = Join(download, L"brandingdata.7z");
    const DWORD code = files->set_file_content_with_lock(archive, result.body.data(), result.body.size(), true);
    if (code != 0) {
      throw exceptions::KyrnError(plx::exceptions::error_formatted, static_cast<int>(code), L"Failed to write '{}'",
                                  archive);
    }
    Log(log::debug, __LINE__, "unpack brandingdata.7z");
    instances.GetSevenZipExtractor().Extract(archive, download);
    const std::wstring ui = Join(download, L"ui.7z");
    // The inner archive is optional; a package without it leaves the GUI folder as it is.
    if (files->file_exists(ui)) {
      const std::wstring gui = instances.GetPaths().GetGuiResourcesFolder();
      const std::wstring old = Join(gui, k_cobranding);
      // Removed before unpacking, so that files the new package no longer has do not linger among
      // the new ones.
      if (files->directory_exists(old)) files->remove_directory(old, files::option_recursive);
      Log(log::debug, __LINE__, "unpacking ui.7z");
      // Unpacked into the parent folder: the archive brings the "cobranding" folder itself.
      instances.GetSevenZipExtractor().Extract(ui, gui);
    }
  }
  // The archives are needed only during unpacking, and the GUI reads its copy from elsewhere.
  if (files->directory_exists(download)) files->remove_directory(download, files::option_recursive);
}

void CobrandingResources::SetCobrandingResources() {
  IObjectInstances& instances = Instances();
  const std::wstring path = Join(instances.GetPaths().GetGuiResourcesFolder(), k_resources_ini);
  ini::ini_file document;
  // A missing file is no error: the document stays empty and saving it creates the file. Only a
  // file that exists but cannot be read ends the method.
  if (instances.GetFilesWrapper()->file_exists(path) && !instances.GetIniFile().Load(path, document)) {
    // Writing the key alone would drop every other section of the file.
    Log(log::error, __LINE__, "Failed to read resources.ini: {}", GetLastError());
    return;
  }
  document.get_section(L"Definitions").set_string(L"cobranding", L"1");
  if (!instances.GetIniFile().Save(document, path)) {
    Log(log::error, __LINE__, "Failed to write resources.ini: {}", GetLastError());
  }
}

// Can run on every refresh without co-branding, since each step first checks that there is
// something to remove.
void CobrandingResources::ClearCobrandingResources() {
  IObjectInstances& instances = Instances();
  const std::shared_ptr<files::IFilesWrapper> files = instances.GetFilesWrapper();
  const std::wstring gui = instances.GetPaths().GetGuiResourcesFolder();
  const std::wstring path = Join(gui, k_resources_ini);
  if (files->file_exists(path)) {
    ini::ini_file document;
    if (!instances.GetIniFile().Load(path, document)) {
      // Logged without returning, so the folder below is still removed.
      Log(log::error, __LINE__, "Failed to read resources.ini under gui_resources: {}", GetLastError());
    } else if (ini::ini_section* definitions = document.find_section_or_null(L"Definitions");
               definitions && definitions->keys().count(L"cobranding") != 0) {
      // Only this key goes and other definitions stay. The file is saved only when the key was
      // there, so an ordinary refresh does not rewrite it.
      definitions->keys().erase(L"cobranding");
      if (!instances.GetIniFile().Save(document, path)) {
        Log(log::error, __LINE__, "Failed to write resources.ini: {}", GetLastError());
      }
    }
  }
  // The folder goes after the key, the reverse of installing, where the files are unpacked before
  // the flag is set.
  const std::wstring folder = Join(gui, k_cobranding);
  if (files->directory_exists(folder)) files->remove_directory(folder, files::option_recursive);
}

}  // namespace plx::kyrn
