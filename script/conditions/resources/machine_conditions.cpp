#include "script/conditions/resources/machine_conditions.h"

#include <cwctype>
#include <memory>
#include <optional>
#include <string>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/com/com.h"
#include "platform/base/wide.h"
#include "products/wsc/security_center.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "system/processes/services/devices.h"
#include "system/processes/processes.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repcond", "7E10B4A9", line); }

// Windows Defender's instance GUID in Security Center.
constexpr const wchar_t* kDefenderGuid = L"{D68DDC3A-831F-4FAE-9E44-DA132C1ACF46}";

// COM for the calling thread while it lives; a thread already in the other model keeps it.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

}  // namespace

void ConditionDeviceExists::Load(pugi::xml_node element, ConditionContext&) {
  serviceName = xml::Attribute(element, L"service-name").value_or(std::wstring());
  friendlyName = xml::Attribute(element, L"friendly-name").value_or(std::wstring());
  description = xml::Attribute(element, L"description").value_or(std::wstring());
}

void ConditionDeviceExists::Save(pugi::xml_node element) {
  xml::SetName(element, kName);
  if (!serviceName.empty()) xml::AppendAttribute(element, L"service-name", serviceName);
  if (!friendlyName.empty()) xml::AppendAttribute(element, L"friendly-name", friendlyName);
  if (!description.empty()) xml::AppendAttribute(element, L"description", description);
}

bool ConditionDeviceExists::Evaluate(ConditionContext&) {
  bool installed = false;
  try {
    for (const systools::DeviceRecord& device : systools::EnumerateDevices()) {
      if ((serviceName.empty() || serviceName == device.service) &&
          (friendlyName.empty() || friendlyName == device.friendly_name) &&
          (description.empty() || description == device.description)) {
        installed = true;
        break;
      }
    }
  } catch (const std::exception&) {
    installed = false;
  }
  log::Debug(Site(__LINE__), L"ConditionDeviceExists: device ('{}', '{}', '{}') is {}", serviceName, friendlyName,
             description, installed ? L"installed" : L"not installed");
  return installed;
}

bool ConditionServiceExists::Evaluate(ConditionContext& context) {
  const std::wstring expanded = context.mSymbols.ExpandPath(name);
  bool exists = false;
  try {
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\" + expanded;
    exists = registry::value_exists(HKEY_LOCAL_MACHINE, key.c_str(), nullptr) && systools::ServiceExists(expanded);
  } catch (const exceptions::detail::base&) {
    exists = false;
  }
  log::Debug(Site(__LINE__), L"ConditionServiceExists: '{}' service {}", expanded,
             exists ? L"exists" : L"does not exist");
  return exists;
}

bool ConditionIsServiceRunning::Evaluate(ConditionContext& context) {
  const std::wstring expanded = context.mSymbols.ExpandPath(name);
  bool running = false;
  try {
    running = systools::IsServiceRunning(expanded);
  } catch (const exceptions::detail::base&) {
    running = false;
  }
  log::Debug(Site(__LINE__), L"ConditionIsServiceRunning: '{}' service is {}", expanded,
             running ? L"running" : L"not running");
  return running;
}

bool ConditionIsProcessRunning::Evaluate(ConditionContext&) {
  std::vector<DWORD> processes;
  try {
    processes = systools::EnumerateProcesses();
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), L"ConditionIsProcessRunning: EnumerateProcesses has failed with error {}", e.code());
    return false;
  }
  bool running = false;
  for (const DWORD pid : processes) {
    std::wstring image;
    try {
      image = systools::GetProcessImageName(pid);
    } catch (const exceptions::detail::base&) {
      continue;
    }
    if (platform::iequals(image, name)) {
      running = true;
      break;
    }
  }
  log::Debug(Site(__LINE__), L"ConditionIsProcessRunning: '{}' process is {}", name,
             running ? L"running" : L"not running");
  return running;
}

void ConditionIsVavovoravActiveInWsc::Load(pugi::xml_node element, ConditionContext&) {
  name = xml::Attribute(element, L"name").value_or(std::wstring());
  const std::optional<std::wstring> g = xml::Attribute(element, L"guid");
  hasGuid = g.has_value();
  guid = g.value_or(std::wstring());
}

void ConditionIsVavovoravActiveInWsc::Save(pugi::xml_node element) {
  xml::SetName(element, kName);
  if (!name.empty()) xml::AppendAttribute(element, L"name", name);
  if (!guid.empty()) xml::AppendAttribute(element, L"guid", guid);
}

bool ConditionIsVavovoravActiveInWsc::Evaluate(ConditionContext& context) {
  const std::wstring expanded_name = context.mSymbols.ExpandPath(name);
  const std::wstring expanded_guid = context.mSymbols.ExpandPath(guid);
  bool active = false;
  std::wstring shown = expanded_name;
  try {
    ComScope com;
    const std::unique_ptr<wsc::ProductRecord> product = wsc::FindActiveVavovoravProduct();
    if (product) {
      if (shown.empty()) shown = product->name;
      if (!expanded_name.empty()) {
        active = platform::iequals(product->name, expanded_name);
      } else if (!hasGuid) {
        active = product->instance_guid.empty() ? product->name.find(L"Windows Defender") == std::wstring::npos
                                                : !platform::iequals(product->instance_guid, kDefenderGuid);
      } else {
        active = platform::iequals(product->instance_guid, expanded_guid);
      }
    }
  } catch (const std::exception&) {
    active = false;
  }
  log::Debug(Site(__LINE__), L"ConditionIsVavovoravActiveInWsc: '{}' is {}", shown, active ? L"active" : L"not active");
  return active;
}

}  // namespace plx::repository
