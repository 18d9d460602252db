#include "script/actions/services/driver_package_actions.h"

#include <optional>
#include <vector>

#include "base/crypto/md5.h"
#include "base/environment/os_version.h"
#include "base/helpers/file_content.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/actions/files/file_steps.h"
#include "script/actions/services/driver_files.h"
#include "script/command_line/command_line.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "system/processes/services/devices.h"
#include "system/processes/launch/process_launcher.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "9E41C7B5", line); }

using file_steps::Expand;
using file_steps::IsFile;

constexpr GUID kNetworkAdapterClass = {0x4D36E972, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
constexpr std::uintmax_t kLargestComparedFile = 16777215;
const wchar_t kSigningKey[] = L"Software\\Microsoft\\Driver Signing";
const wchar_t kSigningValue[] = L"Policy";

// The MD5 of a file of at most 16 MiB - 1 bytes; nothing for a missing, unreadable or larger file.
std::optional<std::vector<std::uint8_t>> Md5(const std::wstring& path) {
  try {
    const std::vector<std::uint8_t> content = files::get_file_content(path);
    if (content.size() > kLargestComparedFile) return std::nullopt;
    std::vector<std::uint8_t> digest(16);
    root::md5_compute(content.data(), content.size(), digest.data());
    return digest;
  } catch (const exceptions::detail::base&) {
    return std::nullopt;
  }
}

// Windows 5.1 and 5.2 ask before an unsigned driver goes in: the machine's signing policy is set to ignore
// for the tool's run and put back afterwards.
class relaxed_signing_policy {
 public:
  relaxed_signing_policy() {
    if (!environment::os_version::is_windows_xp()) return;
    std::vector<BYTE> bytes;
    DWORD type = 0;
    if (registry::query_raw(HKEY_LOCAL_MACHINE, kSigningKey, kSigningValue, bytes, &type, 0)) previous_ = bytes;
    const BYTE ignore = 0;
    if (!registry::set_raw(HKEY_LOCAL_MACHINE, kSigningKey, kSigningValue, &ignore, 1, REG_BINARY)) {
      log::Error(Site(__LINE__), "Unable to relax the driver signing policy, error {}", GetLastError());
      return;
    }
    changed_ = true;
  }
  ~relaxed_signing_policy() {
    if (!changed_) return;
    const bool restored =
        previous_ ? registry::set_raw(HKEY_LOCAL_MACHINE, kSigningKey, kSigningValue, previous_->data(),
                                      static_cast<DWORD>(previous_->size()), REG_BINARY)
                  : registry::delete_value(HKEY_LOCAL_MACHINE, kSigningKey, kSigningValue);
    if (!restored) log::Error(Site(__LINE__), "Unable to restore the driver signing policy, error {}", GetLastError());
  }
  relaxed_signing_policy(const relaxed_signing_policy&) = delete;
  relaxed_signing_policy& operator=(const relaxed_signing_policy&) = delete;

 private:
  std::optional<std::vector<BYTE>> previous_;
  bool changed_ = false;
};

void LoadTexts(ActionDriverInf& action, pugi::xml_node element) {
  action_xml::ChildText(element, "pnp-id", action.mPnpId);
  action_xml::ChildText(element, "service-name", action.mServiceName);
  action_xml::ChildText(element, "sys-path", action.mSysPath);
  action_xml::ChildText(element, "catalog-name", action.mCatalogName);
}

void SaveIfGiven(pugi::xml_node& element, const char* name, const std::wstring& text) {
  if (!text.empty()) action_xml::AppendChild(element, name, text);
}

}  // namespace

std::wstring InfToolCommandLine(const std::wstring& tool, const wchar_t* operation,
                                const std::vector<std::wstring>& infs, const std::wstring& pnp_id,
                                const std::wstring& catalog) {
  mervik::CommandLine command;
  command.SetProgramPath(tool);
  command.Add(operation, L"");
  if (!pnp_id.empty()) command.Add(L"netservice", pnp_id);
  if (!catalog.empty()) command.Add(L"catalog", catalog);
  for (const std::wstring& inf : infs) command.AddArgument(inf);
  return command.ToString(true);
}

std::wstring ActionDriverInf::GetDescription(ActionContext& context) {
  std::wstring name;
  for (const std::wstring* text : {&mServiceName, &mCatalogName, &mPnpId, &mSysPath}) {
    name = Expand(context, *text);
    if (!name.empty()) break;
  }
  return FormatDescription(DescriptionId(), context.mLanguage, name);
}

bool ActionDriverInf::SameTexts(const ActionDriverInf& other) const {
  return platform::iequals(mServiceName, other.mServiceName) && platform::iequals(mCatalogName, other.mCatalogName) &&
         platform::iequals(mPnpId, other.mPnpId) && platform::iequals(mSysPath, other.mSysPath);
}

std::int32_t ActionDriverInf::RunInfTool(const wchar_t* operation, ActionContext& context, const std::wstring& pnp_id,
                                         const std::wstring& catalog, bool with_inf_files) {
  std::vector<std::wstring> infs;
  if (with_inf_files) {
    for (const std::wstring& inf : mInfPaths) infs.push_back(Expand(context, inf));
  }
  std::wstring tool;
  if (environment::os_version::is_native_x86()) {
    tool = Expand(context, context.mInfsetra32Path);
  } else if (environment::os_version::is_native_x64() || environment::os_version::is_native_arm64()) {
    tool = Expand(context, context.mInfsetra64Path);
  } else {
    log::Error(Site(__LINE__), L"{}: OS version is not supported!", std::wstring(GetName()));
    return 2;
  }
  const relaxed_signing_policy policy;
  try {
    // The tool and every text go as arguments of its own command line, never through a shell.
    return static_cast<std::int32_t>(
        systools::RunProcessAndWait(InfToolCommandLine(tool, operation, infs, pnp_id, catalog), false, INFINITE));
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), L"{}: {}", std::wstring(GetName()), strings::to_wide_utf8(e.what()));
    return e.code();
  }
}

void ActionInstallDriverInf::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  LoadTexts(*this, element);
  if (pugi::xml_node list = element.child("inf-paths")) {
    for (pugi::xml_node inf : list.children("inf-path")) mInfPaths.push_back(strings::to_wide_utf8(inf.child_value()));
  }
  action_xml::ChildText(element, "driver-path", mDriverPath);
  std::wstring uninstall_old;
  mUninstallOld = !action_xml::ChildText(element, "uninstall-old", uninstall_old) || action_xml::IsTrue(uninstall_old);
}

void ActionInstallDriverInf::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  SaveIfGiven(element, "pnp-id", mPnpId);
  if (!mInfPaths.empty()) {
    pugi::xml_node list = element.append_child("inf-paths");
    for (const std::wstring& inf : mInfPaths) action_xml::AppendChild(list, "inf-path", inf);
  }
  SaveIfGiven(element, "service-name", mServiceName);
  SaveIfGiven(element, "catalog-name", mCatalogName);
  SaveIfGiven(element, "driver-path", mDriverPath);
  SaveIfGiven(element, "sys-path", mSysPath);
  action_xml::AppendChild(element, "uninstall-old", mUninstallOld ? L"true" : L"false");
  SaveCommon(element);
}

std::int32_t ActionInstallDriverInf::Execute(ActionContext& context) {
  const std::wstring pnp_id = Expand(context, mPnpId);
  const std::wstring service = Expand(context, mServiceName);
  const std::wstring catalog = Expand(context, mCatalogName);
  if (systools::ServiceExists(service)) {
    const auto fresh = Md5(Expand(context, mDriverPath));
    const auto installed = Md5(Expand(context, mSysPath));
    if (fresh && installed && *fresh == *installed) return 0;
  }
  log::Info(Site(__LINE__), L"install-driver-inf: name '{}', cat '{}', pnp-id '{}'", service, catalog, pnp_id);
  if (!pnp_id.empty() && !service.empty() && mUninstallOld) RunInfTool(L"uninstall", context, pnp_id, catalog, false);
  return RunInfTool(L"install", context, pnp_id, catalog, true);
}

bool ActionInstallDriverInf::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionInstallDriverInf*>(other.get());
  return that && SameTexts(*that) && platform::iequals(mDriverPath, that->mDriverPath) && mInfPaths == that->mInfPaths;
}

void ActionUninstallDriverInf::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  LoadTexts(*this, element);
}

void ActionUninstallDriverInf::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  SaveIfGiven(element, "pnp-id", mPnpId);
  SaveIfGiven(element, "service-name", mServiceName);
  SaveIfGiven(element, "sys-path", mSysPath);
  SaveIfGiven(element, "catalog-name", mCatalogName);
  SaveCommon(element);
}

std::int32_t ActionUninstallDriverInf::Execute(ActionContext& context) {
  const std::wstring kind = GetName();
  const std::wstring pnp_id = Expand(context, mPnpId);
  const std::wstring service = Expand(context, mServiceName);
  const std::wstring catalog = Expand(context, mCatalogName);
  log::Info(Site(__LINE__), L"uninstall-driver-inf: name '{}', cat '{}', pnp-id '{}'", service, catalog, pnp_id);
  std::int32_t result = RunInfTool(L"uninstall", context, pnp_id, catalog, true);
  if (result != 0) log::Error(Site(__LINE__), "uninstall-driver-inf: Unable to uninstall NDIS driver.");

  if (!service.empty()) {
    systools::RemoveDevices(kNetworkAdapterClass, service);
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\" + service;
    if (registry::value_exists(HKEY_LOCAL_MACHINE, key.c_str(), nullptr)) {
      registry::delete_key_tree(HKEY_LOCAL_MACHINE, key.c_str());
    }
  }

  const std::int32_t retired = RetireDriverFile(context, kind, Expand(context, mSysPath));
  if (retired != 0) result = retired;
  return result;
}

bool ActionUninstallDriverInf::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionUninstallDriverInf*>(other.get());
  return that && SameTexts(*that);
}

}  // namespace plx::repository
