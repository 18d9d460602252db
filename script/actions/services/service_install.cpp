#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "base/environment/os_version.h"
#include "base/environment/platform_kind.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/security/file_security.h"
#include "platform/security/security_descriptors.h"
#include "platform/windows.h"
#include "script/actions/files/file_steps.h"
#include "script/actions/services/service_actions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "settings/product_paths/product_paths.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "5C2D7A10", line); }

constexpr std::uint32_t kInstallingService = 25506;
constexpr DWORD kProtectedBit = 0x80000000;
constexpr const wchar_t* kServiceSecuritySddl =
    L"O:SYG:SYD:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;CCLCSWLORC;;;IU)"
    L"(A;;CCLCSWLORC;;;SU)S:(AU;FA;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;WD)";

using file_steps::Expand;

const std::vector<std::pair<const wchar_t*, DWORD>>& BuildServiceTypeTable() {
  static const std::vector<std::pair<const wchar_t*, DWORD>> table = {
      {L"KernelDriver", SERVICE_KERNEL_DRIVER},    {L"FileSystemDriver", SERVICE_FILE_SYSTEM_DRIVER},
      {L"OwnProcess", SERVICE_WIN32_OWN_PROCESS},  {L"SharedProcess", SERVICE_WIN32_SHARE_PROCESS},
      {L"OwnProcessPPL", 0x80000010},              {L"SharedProcessPPL", 0x80000020}};
  return table;
}

const std::vector<std::pair<const wchar_t*, DWORD>>& BuildServiceStartTypeTable() {
  static const std::vector<std::pair<const wchar_t*, DWORD>> table = {
      {L"Boot", SERVICE_BOOT_START}, {L"System", SERVICE_SYSTEM_START}, {L"Auto", SERVICE_AUTO_START},
      {L"Demand", SERVICE_DEMAND_START}, {L"Disabled", SERVICE_DISABLED}};
  return table;
}

DWORD Lookup(const std::vector<std::pair<const wchar_t*, DWORD>>& table, const std::wstring& text, const char* kind) {
  for (const auto& [name, value] : table) {
    if (text == name) return value;
  }
  throw exceptions::error(exceptions::error_formatted, -1, L"{}: unknown string '{}'!", strings::to_wide_utf8(kind),
                          text);
}

// The service's key and its values, under HKEY_LOCAL_MACHINE in the native view.
class ServiceKey {
 public:
  explicit ServiceKey(const std::wstring& name) : path_(L"SYSTEM\\CurrentControlSet\\Services\\" + name) {}
  void Dword(const wchar_t* value, DWORD data) const {
    registry::set_raw(HKEY_LOCAL_MACHINE, path_.c_str(), value, &data, sizeof data, REG_DWORD);
  }
  void Text(const wchar_t* value, const std::wstring& text) const {
    registry::set_string_w(HKEY_LOCAL_MACHINE, path_.c_str(), value, text, REG_SZ);
  }
  void Delete(const wchar_t* value) const { registry::delete_value(HKEY_LOCAL_MACHINE, path_.c_str(), value); }
  void TextOrDelete(const wchar_t* value, const std::wstring& text) const {
    if (text.empty()) {
      Delete(value);
    } else {
      Text(value, text);
    }
  }
  void MultiText(const wchar_t* value, const std::wstring& block) const {
    registry::set_raw(HKEY_LOCAL_MACHINE, path_.c_str(), value, block.data(),
                      static_cast<DWORD>(block.size() * sizeof(wchar_t)), REG_MULTI_SZ);
  }
  std::wstring ReadText(const wchar_t* value) const {
    std::wstring text;
    registry::get_string(HKEY_LOCAL_MACHINE, path_.c_str(), value, text);
    return text;
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// Type bits of the service kinds.
bool IsWin32(DWORD type) { return (type & SERVICE_WIN32) != 0; }
bool IsDriver(DWORD type) { return (type & 0xB) != 0; }

std::wstring DriverImagePath(const std::wstring& binary) {
  const std::size_t slash = binary.find_last_of(L"\\/");
  return L"system32\\drivers\\" + (slash == std::wstring::npos ? binary : binary.substr(slash + 1));
}

// Failure actions, the access list and, when asked for, protected launch: the set-up of a Win32 service.
void ConfigureWin32(SC_HANDLE service, const std::wstring& name, const std::wstring& recovery, bool protect) {
  SC_ACTION actions[4] = {{SC_ACTION_RESTART, 5000},
                          {SC_ACTION_RESTART, 5000},
                          {recovery.empty() ? SC_ACTION_RESTART : SC_ACTION_RUN_COMMAND, 5000},
                          {SC_ACTION_NONE, 5000}};
  std::wstring reboot_message, command = recovery;
  SERVICE_FAILURE_ACTIONSW failure{86400, reboot_message.data(), command.data(), 4, actions};
  ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure);
  ApplyServiceSecurity(name);
  if (protect) {
    SERVICE_LAUNCH_PROTECTED_INFO info{SERVICE_LAUNCH_PROTECTED_ANTIMALWARE_LIGHT};
    ChangeServiceConfig2W(service, SERVICE_CONFIG_LAUNCH_PROTECTED, &info);
  }
}

// The program of an image path: the quoted part, or the text up to its first ".exe" and without quotes, so
// that the arguments of a service are not read as part of its file name.
std::wstring ProgramOf(const std::wstring& image) {
  std::wstring quoted = QuoteImagePath(image);
  if (!quoted.empty() && quoted[0] == L'"') {
    const std::size_t end = quoted.find(L'"', 1);
    quoted = quoted.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
  }
  std::erase(quoted, L'"');
  return quoted;
}

}  // namespace

DWORD SvcTypeMapping(const std::wstring& text) { return Lookup(BuildServiceTypeTable(), text, "SvcTypeMapping"); }

DWORD SvcStartTypeMapping(const std::wstring& text) {
  return Lookup(BuildServiceStartTypeTable(), text, "SvcStartTypeMapping");
}

std::wstring QuoteImagePath(const std::wstring& path) {
  if (path.empty() || path[0] == L'"') return path;
  std::wstring lower = path;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  const std::size_t exe = lower.find(L".exe");
  if (exe == std::wstring::npos || exe == 0) return path;
  return L"\"" + path.substr(0, exe + 4) + L"\"" + path.substr(exe + 4);
}

void ApplyServiceSecurity(const std::wstring& name) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ULONG size = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kServiceSecuritySddl, SDDL_REVISION_1, &descriptor, &size)) {
    return;
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present && !defaulted && dacl) {
    std::wstring object = name;
    if (SetNamedSecurityInfoW(object.data(), SE_SERVICE, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                              nullptr) != ERROR_SUCCESS) {
      const std::wstring key = ServiceKey(name).path() + L"\\Security";
      if (!registry::set_raw(HKEY_LOCAL_MACHINE, key.c_str(), L"Security", descriptor,
                             GetSecurityDescriptorLength(descriptor), REG_BINARY)) {
        log::Error(Site(__LINE__), L"ServiceInstall: Cannot set DALC for Service {}. Error code: {}", name,
                   GetSystemErrorText(GetLastError()));
      }
    }
  }
  LocalFree(descriptor);
}

std::wstring ActionInstallService::ExpandedDescription(ActionContext& context) const {
  const std::wstring text =
      mDescriptionId != 0 ? LoadDescriptionText(mDescriptionId, context.mLanguage) : mDescription;
  return Expand(context, text);
}

std::int32_t ActionInstallService::Execute(ActionContext& context) {
  log::Info(Site(__LINE__), L"install-service: name '{}', display '{}', description '{}', path '{}', dependencies '{}'",
            Expand(context, mName), Expand(context, mDisplayName), ExpandedDescription(context),
            Expand(context, mImagePath), Expand(context, mDependencyList));
  return static_cast<std::int32_t>(ServiceInstall(context));
}

std::wstring ActionInstallService::GetDescription(ActionContext& context) {
  return FormatDescription(kInstallingService, context.mLanguage, Expand(context, mName));
}

std::uint32_t ActionInstallService::ServiceInstall(ActionContext& context) {
  const std::wstring description = ExpandedDescription(context);
  const std::wstring image = Expand(context, mImagePath);
  const std::wstring name = Expand(context, mName);
  const std::wstring display = Expand(context, mDisplayName);
  const std::wstring recovery = Expand(context, mRecoveryCommand);

  const DWORD start = mServiceStartType.empty() ? SERVICE_AUTO_START : SvcStartTypeMapping(mServiceStartType);
  DWORD type = SERVICE_WIN32_SHARE_PROCESS;
  bool protect = false;
  if (!mServiceType.empty()) {
    type = SvcTypeMapping(mServiceType);
    if (type & kProtectedBit) {
      DWORD no_ppl = 0;
      const bool read = registry::get_dword(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), L"NoPPL",
                                            no_ppl);
      protect = environment::os_version::is_windows10_build_or_later(15063) && (!read || no_ppl == 0);
      type &= ~kProtectedBit;
    }
  }
  if (IsWin32(type) && mInteractive) type |= SERVICE_INTERACTIVE_PROCESS;

  std::wstring dependencies;
  for (std::size_t from = 0; from <= mDependencyList.size();) {
    const std::size_t end = std::min(mDependencyList.find(L';', from), mDependencyList.size());
    const std::wstring item = mDependencyList.substr(from, end - from);
    from = end + 1;
    if (item.empty()) continue;
    dependencies += Expand(context, item);
    dependencies += L'\0';
  }
  if (dependencies.empty()) dependencies += L'\0';
  dependencies += L'\0';

  const std::wstring binary = QuoteImagePath(image);
  const wchar_t* object_name = IsWin32(type) ? L"LocalSystem" : nullptr;
  const ServiceKey key(name);
  const bool placement = !mGroup.empty() && (!mStartBefore.empty() || !mStartAfter.empty());
  const auto Place = [&] {
    ManageDriverOrder(mGroup.c_str(), name.c_str(), !mStartBefore.empty() ? mStartBefore.c_str() : mStartAfter.c_str(),
                      !mStartBefore.empty());
  };

  if (systools::ServiceExists(name)) {
    key.Dword(L"ErrorControl", SERVICE_ERROR_NORMAL);
    key.Dword(L"Start", start);
    key.Dword(L"Type", type);
    key.TextOrDelete(L"ObjectName", object_name ? object_name : L"");
    key.Delete(L"ServiceSidType");
    try {
      const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
      if (!manager) return GetLastError();
      // The start right too: failure actions that restart the service need it.
      const SC_HANDLE service =
          OpenServiceW(manager, name.c_str(), SERVICE_CHANGE_CONFIG | SERVICE_QUERY_CONFIG | SERVICE_START);
      if (!service) {
        const DWORD error = GetLastError();
        log::Error(Site(__LINE__), L"ServiceInstall: Service {} could not be opened for updating. Error code: {}", name,
                   GetSystemErrorText(error));
        CloseServiceHandle(manager);
        return error;
      }
      DWORD current = 0;
      if (environment::os_version::is_windows10_build_or_later(15063)) {
        SERVICE_LAUNCH_PROTECTED_INFO info{0};
        DWORD needed = 0;
        if (QueryServiceConfig2W(service, SERVICE_CONFIG_LAUNCH_PROTECTED, reinterpret_cast<LPBYTE>(&info),
                                 sizeof info, &needed)) {
          current = info.dwLaunchProtected;
        }
      }
      key.TextOrDelete(L"Group", mGroup);
      if (protect) {
        key.Dword(L"LaunchProtected", SERVICE_LAUNCH_PROTECTED_ANTIMALWARE_LIGHT);
      } else {
        key.Delete(L"LaunchProtected");
      }
      DWORD result = 0;
      if (current != 0) {
        // The manager refuses to reconfigure a protected service: the key takes the configuration.
        key.Dword(L"Type", type);
        key.Dword(L"Start", start);
        key.Dword(L"ErrorControl", SERVICE_ERROR_NORMAL);
        key.MultiText(L"DependOnService", dependencies);
        key.TextOrDelete(L"ObjectName", object_name ? object_name : L"");
        key.Text(L"DisplayName", display);
        key.Text(L"ImagePath", binary);
      } else if (!ChangeServiceConfigW(service, type, start, SERVICE_ERROR_NORMAL, binary.c_str(), nullptr, nullptr,
                                       dependencies.c_str(), object_name, nullptr, display.c_str())) {
        result = GetLastError();
      }
      if (IsDriver(type)) key.Text(L"ImagePath", DriverImagePath(binary));
      if (IsWin32(type)) ConfigureWin32(service, name, recovery, protect);
      CloseServiceHandle(service);
      if (result == 0) {
        if (!description.empty()) key.Text(L"Description", description);
        if (placement) Place();
      } else {
        log::Error(Site(__LINE__), L"ServiceInstall: Service {} could not be updated. Error code: {}", name,
                   GetSystemErrorText(result));
      }
      CloseServiceHandle(manager);
      return result;
    } catch (const exceptions::detail::base&) {
      return GetLastError();
    }
  }

  try {
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return GetLastError();
    DWORD tag = 0;
    const SC_HANDLE service =
        CreateServiceW(manager, name.c_str(), display.c_str(), SERVICE_ALL_ACCESS, type, start, SERVICE_ERROR_NORMAL,
                       binary.c_str(), mGroup.c_str(), placement ? &tag : nullptr, dependencies.c_str(), object_name,
                       nullptr);
    DWORD result = 0;
    if (service) {
      if (IsDriver(type)) key.Text(L"ImagePath", DriverImagePath(binary));
      if (IsWin32(type)) ConfigureWin32(service, name, recovery, protect);
      CloseServiceHandle(service);
      log::Info(Site(__LINE__), L"ServiceInstall: Service {} successfully installed.", name);
    } else {
      result = GetLastError();
      log::Error(Site(__LINE__), L"ServiceInstall: Service {} installation failed. Error code: {}", name,
                 GetSystemErrorText(result));
    }
    CloseServiceHandle(manager);
    if (result == 0 && !description.empty()) key.Text(L"Description", description);
    key.Delete(L"DeleteFlag");
    bool driver_or_64bit = type == SERVICE_KERNEL_DRIVER || type == SERVICE_FILE_SYSTEM_DRIVER;
    if (!driver_or_64bit && result == 0) {
      const environment::platform_kind kind = environment::get_file_platform(ProgramOf(key.ReadText(L"ImagePath")));
      driver_or_64bit = kind == environment::x64 || kind == environment::arm64;
    }
    if (!environment::os_version::is_native_x86() && driver_or_64bit) key.Delete(L"WOW64");
    if (placement) Place();
    return result;
  } catch (const exceptions::detail::base&) {
    return GetLastError();
  }
}

}  // namespace plx::repository
