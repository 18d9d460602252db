// "install-firefox-extension" and "uninstall-firefox-extension": the add-on package in each Firefox profile
// of the users whose hive is loaded, and the profile's extension list pointed at it.
#include <functional>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "base/files/operations/file_info.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/helpers/file_content.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/actions/browsers/browser_actions.h"
#include "script/actions/browsers/firefox_files.h"
#include "script/actions/files/file_steps.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "script/symbols/user_symbols.h"
#include "system/processes/security/file_security.h"
#include "system/processes/security/user_profiles.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "4F81C6A2", line); }

constexpr const wchar_t* kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr std::uint16_t kOldestBrowser = 48;

using file_steps::Expand;
using file_steps::IsFile;
using file_steps::IsFolder;

// A required child; its absence refuses the element.
void RequiredChild(pugi::xml_node element, const char* child, const char* kind, std::wstring& out) {
  if (!action_xml::ChildText(element, child, out)) {
    throw exceptions::error(exceptions::error_formatted, "{}: '{}' subelement is not defined!", kind, child);
  }
}

// The browser below the 32-bit program files, else below the 64-bit ones; a version below 48 refuses.
void CheckBrowserVersion(ActionContext& context, const wchar_t* action) {
  files::file_version version;
  try {
    version = files::get_version(context.mSymbols.ExpandPath(L"%PRGFILES32%", L"Mozilla Firefox\\firefox.exe"));
  } catch (const exceptions::detail::base&) {
    version = files::get_version(context.mSymbols.ExpandPath(L"%PRGFILES64%", L"Mozilla Firefox\\firefox.exe"));
  }
  if (version.parts[0] < kOldestBrowser) {
    throw exceptions::error(exceptions::error_formatted, 2, L"{}: cannot install the plugin for Firefox of version < 48!",
                            std::wstring(action));
  }
}

struct Profile {
  const systools::UserProfile& user;
  std::wstring folder;
};

// Each existing profile folder of each user whose hive is loaded, taken only inside the user's profile.
void ForEachProfile(const wchar_t* action, const std::function<void(const Profile&)>& visit) {
  for (const systools::UserProfile& user : systools::EnumerateUserSids(false, false)) {
    std::wstring appdata;
    {
      const systools::UserHiveKey hive = systools::OpenUserHiveKey(user.sid);
      if (!registry::get_string(hive.get(), kShellFolders, L"AppData", appdata)) continue;
    }
    if (!LiesInProfile(appdata, user.profile_folder)) {
      log::Warning(Site(__LINE__), L"{}: the application data folder '{}' of the user '{}' is not inside the profile '{}'.",
                   std::wstring(action), appdata, user.sid, user.profile_folder);
      continue;
    }
    const std::wstring firefox = appdata + L"\\Mozilla\\Firefox\\";
    std::vector<std::uint8_t> ini;
    try {
      ini = files::get_file_content(firefox + L"profiles.ini");
    } catch (const exceptions::detail::base&) {
      continue;
    }
    for (const std::wstring& path : firefox::ProfilePaths(ini)) {
      const std::wstring folder = firefox + path;
      if (!IsFolder(folder)) continue;
      if (!LiesInProfile(folder, user.profile_folder)) {
        log::Warning(Site(__LINE__), L"{}: the Firefox profile '{}' of the user '{}' is not inside the profile '{}'.",
                     std::wstring(action), folder, user.sid, user.profile_folder);
        continue;
      }
      visit({user, folder});
    }
  }
}

// Makes `bytes` the content of `path` through a handle the user may write: an existing file opened for
// them, a new one created in a folder they may add to. 0, or the error.
DWORD WriteForUser(const std::wstring& path, const std::vector<std::uint8_t>& bytes, const std::wstring& sid) {
  try {
    const systools::Sid user = systools::Sid::FromString(sid);
    const std::wstring folder = files::get_parent_directory(path);
    if (!IsFolder(folder)) {
      systools::open_file_for_user(files::get_parent_directory(folder), user, FILE_ADD_SUBDIRECTORY);
      if (!CreateDirectoryW(folder.c_str(), nullptr)) return GetLastError();
    }
    systools::file_handle file;
    if (IsFile(path)) {
      file_steps::ClearReadOnly(path);
      file = systools::open_file_for_user(path, user, GENERIC_WRITE);
    } else {
      systools::open_file_for_user(folder, user, FILE_ADD_FILE);
      file = systools::file_handle(
          CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file) return GetLastError();
    }
    files::write_file_content(file.get(), bytes.data(), bytes.size());
    return 0;
  } catch (const exceptions::detail::base& e) {
    log::Debug(Site(__LINE__), "{}", e.what());
    return static_cast<DWORD>(e.code());
  }
}

bool SameContent(const std::wstring& source, const std::wstring& target) {
  try {
    return file_steps::Digest(source) == file_steps::Digest(target);
  } catch (const exceptions::detail::base&) {
    return false;
  }
}

}  // namespace

void ActionInstallFirefoxExtension::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  RequiredChild(element, "identifier", "ActionInstallFirefoxExtension", mIdentifier);
  action_xml::ChildText(element, "update-url", mUpdateUrl);
  RequiredChild(element, "extension-path", "ActionInstallFirefoxExtension", mExtensionPath);
}

void ActionInstallFirefoxExtension::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "identifier", mIdentifier);
  if (!mUpdateUrl.empty()) action_xml::AppendChild(element, "update-url", mUpdateUrl);
  action_xml::AppendChild(element, "extension-path", mExtensionPath);
  SaveCommon(element);
}

bool ActionInstallFirefoxExtension::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionInstallFirefoxExtension*>(other.get());
  return that && platform::iequals(that->mIdentifier, mIdentifier);
}

std::int32_t ActionInstallFirefoxExtension::Execute(ActionContext& context) {
  const std::wstring source = Expand(context, mExtensionPath);
  const std::wstring name = files::get_file_name(source);
  const std::wstring waiting = file_steps::Pending(context, source, false);
  if (mStartType == StartType::PostUpdate || (!waiting.empty() && IsFile(waiting))) {
    AddToPostUpdateList(context);
    return 0;
  }
  try {
    CheckBrowserVersion(context, GetName());
    const std::vector<std::uint8_t> package = files::get_file_content(source);
    std::int32_t result = 0;
    ForEachProfile(GetName(), [&](const Profile& profile) {
      const std::wstring target = profile.folder + L"\\extensions\\" + name;
      if (SameContent(source, target)) {
        log::Notice(Site(__LINE__), L"{}: plugin '{}' is already installed.", GetName(), target);
      } else if (const DWORD error = WriteForUser(target, package, profile.user.sid); error != 0) {
        result = static_cast<std::int32_t>(error);
        log::Error(Site(__LINE__), L"{}: plugin '{}' was not installed into '{}' with code {}.", GetName(), source,
                   target, result);
        return;
      } else {
        log::Info(Site(__LINE__), L"{}: plugin '{}' was successfully installed into '{}'.", GetName(), source, target);
      }
      // The extension list is the browser's: any failure here leaves it as it was.
      try {
        const std::wstring list = profile.folder + L"\\extensions.json";
        const std::vector<std::uint8_t> bytes = files::get_file_content(list);
        const std::optional<std::string> rewritten = firefox::RewriteExtensionList(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            strings::to_narrow_utf8(mIdentifier), strings::to_narrow_utf8(mUpdateUrl), strings::to_narrow_utf8(target),
            static_cast<std::int32_t>(files::get_file_size(target)));
        if (!rewritten) return;
        const std::wstring temporary = list + L".tmp";
        if (WriteForUser(temporary, std::vector<std::uint8_t>(rewritten->begin(), rewritten->end()),
                         profile.user.sid) == 0) {
          files::move_file(temporary, list, true, 1);
        }
      } catch (const exceptions::detail::base&) {
      }
    });
    return result;
  } catch (const exceptions::detail::base& e) {
    log::Warning(Site(__LINE__), "{}", e.what());
    return e.code();
  }
}

void ActionUninstallFirefoxExtension::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  RequiredChild(element, "identifier", "ActionUninstallFirefoxExtension", mIdentifier);
  RequiredChild(element, "extension-path", "ActionUninstallFirefoxExtension", mExtensionPath);
}

void ActionUninstallFirefoxExtension::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "identifier", mIdentifier);
  action_xml::AppendChild(element, "extension-path", mExtensionPath);
  SaveCommon(element);
}

bool ActionUninstallFirefoxExtension::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionUninstallFirefoxExtension*>(other.get());
  return that && platform::iequals(that->mIdentifier, mIdentifier);
}

std::int32_t ActionUninstallFirefoxExtension::Execute(ActionContext& context) {
  const std::wstring name = files::get_file_name(Expand(context, mExtensionPath));
  try {
    CheckBrowserVersion(context, GetName());
    std::int32_t result = 0;
    ForEachProfile(GetName(), [&](const Profile& profile) {
      const std::wstring target = profile.folder + L"\\extensions\\" + name;
      if (!IsFile(target)) {
        log::Notice(Site(__LINE__), L"{}: plugin '{}' does not exist.", GetName(), target);
        return;
      }
      file_steps::ClearReadOnly(target);
      if (files::delete_file(target, 1)) {
        log::Info(Site(__LINE__), L"{}: plugin '{}' was successfully uninstalled.", GetName(), target);
      } else {
        result = static_cast<std::int32_t>(GetLastError());
        log::Error(Site(__LINE__), L"{}: plugin '{}' was not uninstalled with code {}.", GetName(), target, result);
      }
    });
    return result;
  } catch (const exceptions::detail::base& e) {
    log::Warning(Site(__LINE__), "{}", e.what());
    return e.code();
  }
}

}  // namespace plx::repository
