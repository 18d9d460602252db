// The engine's removal of products an older setup registered with Security Center: the WMI instance in
// "root\SecurityCenter2", then the provider key, deleted with the restore privilege.
#include "base/log/front_end.h"
#include "engine/state/actions/actions_factory_ex.h"
#include "framework/wrappers/com_ptr.h"
#include "platform/com/com.h"
#include "platform/modules/modules.h"
#include "platform/registry/registry.h"
#include "platform/security/security.h"
#include "platform/com/security_center.h"
#include "script/conditions/xml_text.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("actions", "5C21E7A9", __LINE__);

// A braced GUID, the only text that may go into the query and the key path.
bool IsBracedGuid(const std::wstring& text) {
  CLSID guid{};
  return CLSIDFromString(text.c_str(), &guid) == S_OK;
}

HRESULT DeleteSecurityCenterInstance(const wchar_t* class_name, const std::wstring& guid) {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) return init;
  const bool uninitialize = SUCCEEDED(init);
  HRESULT result = S_OK;
  {
    wrappers::com_ptr<IWbemLocator> locator;
    wrappers::com_ptr<IWbemServices> services;
    wrappers::com_ptr<IEnumWbemClassObject> found;
    wrappers::com_ptr<IWbemClassObject> object;
    ULONG returned = 0;
    result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              IID_IWbemLocator, locator.out_void());
    if (SUCCEEDED(result)) {
      const wrappers::bstr name_space(L"\\\\.\\root\\SecurityCenter2");
      result = locator->ConnectServer(name_space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      services.out());
    }
    if (SUCCEEDED(result)) {
      const wrappers::bstr language(L"WQL");
      const wrappers::bstr query(std::wstring(L"SELECT * from ") + class_name + L" WHERE instanceGuid='" + guid + L"'");
      result = services->ExecQuery(language.get(), query.get(), WBEM_FLAG_FORWARD_ONLY, nullptr, found.out());
    }
    if (SUCCEEDED(result)) result = found->Next(0, 1, object.out(), &returned);
    if (result == S_OK && returned == 1) {
      VARIANT path;
      VariantInit(&path);
      result = object->Get(L"__Path", 0, &path, nullptr, nullptr);
      if (SUCCEEDED(result)) {
        result = path.vt == VT_BSTR ? services->DeleteInstance(path.bstrVal, 0, nullptr, nullptr) : E_UNEXPECTED;
      }
      VariantClear(&path);
    }
  }
  if (uninitialize) CoUninitialize();
  return result;
}

// False with the reason in the thread's last error; ERROR_PRIVILEGE_NOT_HELD when the restore privilege
// cannot be enabled.
bool DeleteKeyWithRestorePrivilege(const std::wstring& path) {
  using delete_key = NTSTATUS(NTAPI*)(HANDLE);
  const auto nt_delete_key = reinterpret_cast<delete_key>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
  if (!nt_delete_key) return false;
  if (!ImpersonateSelf(SecurityImpersonation)) return false;
  DWORD error = ERROR_PRIVILEGE_NOT_HELD;
  HANDLE token = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, FALSE, &token)) {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueW(nullptr, SE_RESTORE_NAME, &privileges.Privileges[0].Luid) &&
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS) {
      HKEY key = nullptr;
      error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_BACKUP_RESTORE, DELETE, nullptr,
                              &key, nullptr);
      if (error == ERROR_SUCCESS) {
        error = nt_delete_key(key) < 0 ? ERROR_CANNOT_MAKE : ERROR_SUCCESS;
        RegCloseKey(key);
      }
    }
    CloseHandle(token);
  }
  RevertToSelf();
  SetLastError(error);
  return error == ERROR_SUCCESS;
}

}  // namespace

void ActionsFactoryEx::ActionDeleteObsoleteInWsc::Load(pugi::xml_node element, repository::ActionContext& context) {
  LoadCommon(element, context);
  if (!repository::action_xml::ChildText(element, "guid", mGuid)) {
    log::Error(kSite, L"'{}' element does not include valid 'guid' element!", repository::xml::Name(element));
  }
}

void ActionsFactoryEx::ActionDeleteObsoleteInWsc::Save(pugi::xml_node element) {
  repository::xml::SetName(element, GetName());
  repository::action_xml::AppendChild(element, "guid", mGuid);
  SaveCommon(element);
}

bool ActionsFactoryEx::ActionDeleteObsoleteInWsc::IsEqual(std::shared_ptr<repository::IAction> other,
                                                         repository::ActionContext&) {
  auto* that = dynamic_cast<ActionDeleteObsoleteInWsc*>(other.get());
  return that && std::wstring(that->GetName()) == GetName() && that->mGuid == mGuid;
}

std::int32_t ActionsFactoryEx::ActionDeleteObsoleteInWsc::Execute(repository::ActionContext& context) {
  if (mStartType == repository::StartType::PostUpdate) {
    AddToPostUpdateList(context);
    return 0;
  }
  const std::wstring name = GetName();
  // The guid goes into a WQL query and a key path: anything but a GUID could widen either.
  if (!IsBracedGuid(mGuid)) {
    log::Error(kSite, L"{}: '{}' is not a valid guid, nothing is removed.", name, mGuid);
    return ERROR_INVALID_PARAMETER;
  }
  const HRESULT unregistered = DeleteSecurityCenterInstance(WmiClass(), mGuid);
  if (unregistered < 0) {
    log::Warning(kSite, L"{}: unregister has failed for '{}', code {}", name, mGuid, unregistered);
  } else {
    log::Info(kSite, L"{}: unregister was successful for '{}'.", name, mGuid);
  }
  const std::wstring key = ProviderFolder() + mGuid;
  const std::int32_t code = DeleteKeyWithRestorePrivilege(key) ? 0 : static_cast<std::int32_t>(GetLastError());
  if (code != 0) {
    log::Warning(kSite, L"{}: delete has failed for '{}', code {}", name, key, code);
    return code;
  }
  log::Info(kSite, L"{}: delete was successful for '{}'.", name, key);
  return 0;
}

}  // namespace plx::mervik
