// "install-chrome-extension": the extension's key below the browser's external extensions, in the 32-bit
// registry view where the browser reads it.
#include <string>

#include "base/helpers/file_content.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/actions/browsers/browser_actions.h"
#include "script/actions/files/file_steps.h"
#include "script/conditions/xml_text.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "9C2E4B17", line); }

constexpr const wchar_t* kExtensionsKey = L"SOFTWARE\\Google\\Chrome\\Extensions\\";
// The browser vendor's extension store.
constexpr const char* kStoreUpdateUrl = "https://clients2.google.com/service/update2/crx";

}  // namespace

void ActionInstallChromeExtension::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "identifier", mIdentifier);
  action_xml::ChildText(element, "extension-path", mExtensionPath);
  action_xml::ChildText(element, "extension-version-path", mExtensionVersionPath);
}

void ActionInstallChromeExtension::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "identifier", mIdentifier);
  action_xml::AppendChild(element, "extension-path", mExtensionPath);
  action_xml::AppendChild(element, "extension-version-path", mExtensionVersionPath);
  SaveCommon(element);
}

bool ActionInstallChromeExtension::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionInstallChromeExtension*>(other.get());
  return that && platform::iequals(that->mIdentifier, mIdentifier);
}

std::int32_t ActionInstallChromeExtension::Execute(ActionContext& context) {
  const std::wstring id = file_steps::Expand(context, mIdentifier);
  const std::wstring key = kExtensionsKey + id;
  const std::wstring extension = file_steps::Expand(context, mExtensionPath);
  const std::wstring version_file = file_steps::Expand(context, mExtensionVersionPath);
  if (!registry::create_key(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY)) {
    const DWORD error = GetLastError();
    log::Error(Site(__LINE__), L"{}: plugin '{}' was not installed with code {}", GetName(), id, error);
    return static_cast<std::int32_t>(error);
  }
  log::Info(Site(__LINE__), L"{}: plugin '{}' was successfully installed.", GetName(), id);
  std::int32_t result = 0;
  if (!registry::set_string_utf8(HKEY_LOCAL_MACHINE, key.c_str(), L"update_url", kStoreUpdateUrl, KEY_WOW64_32KEY)) {
    result = static_cast<std::int32_t>(GetLastError());
    log::Error(Site(__LINE__), L"{}: write to registry key '{}'/update_url has failed with code {}", GetName(), key,
               result);
  }
  if (!extension.empty() &&
      !registry::set_string(HKEY_LOCAL_MACHINE, key.c_str(), L"Path", extension.c_str(), REG_SZ, KEY_WOW64_32KEY)) {
    result = static_cast<std::int32_t>(GetLastError());
    log::Error(Site(__LINE__), L"{}: write to registry key '{}'/Path has failed with code {}", GetName(), key, result);
  }
  if (!version_file.empty()) {
    try {
      const std::vector<std::uint8_t> bytes = files::get_file_content(version_file);
      const std::wstring version =
          strings::to_wide(reinterpret_cast<const char*>(bytes.data()), bytes.size(), CP_UTF8);
      if (!registry::set_string(HKEY_LOCAL_MACHINE, key.c_str(), L"Version", version.c_str(), REG_SZ,
                                KEY_WOW64_32KEY)) {
        const int error = static_cast<int>(GetLastError());
        throw exceptions::error(exceptions::error_formatted, error,
                                L"{}: write to registry key '{}'/Version has failed with code {}",
                                std::wstring(GetName()), key, error);
      }
    } catch (const exceptions::detail::base& e) {
      log::Error(Site(__LINE__), "{}", e.what());
      result = e.code();
    }
  }
  return result;
}

}  // namespace plx::repository
