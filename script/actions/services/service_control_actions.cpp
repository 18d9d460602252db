#include <string>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/wrappers/basic_handle.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/actions/files/file_steps.h"
#include "script/actions/services/service_actions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "system/processes/services/devices.h"
#include "system/processes/services/services.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "5C2D7A12", line); }

constexpr DWORD kCustomStopControl = 255;
constexpr DWORD kWaitMs = 60000;

using file_steps::Expand;

// Whether the service takes a plain stop; the handles are closed on every path.
bool AcceptsStop(const std::wstring& name) {
  const SC_HANDLE manager = OpenSCManagerW(nullptr, SERVICES_ACTIVE_DATABASEW, SC_MANAGER_CONNECT);
  if (!manager) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Unable to open the service control manager!");
  }
  const SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS);
  if (!service) {
    const DWORD error = GetLastError();
    CloseServiceHandle(manager);
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(error), L"Unable to open the service '{}'!",
                            name);
  }
  SERVICE_STATUS status{};
  const bool queried = QueryServiceStatus(service, &status) != FALSE;
  const DWORD error = GetLastError();
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  if (!queried) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                            L"Unable to query status of the service '{}'!", name);
  }
  return (status.dwControlsAccepted & SERVICE_ACCEPT_STOP) != 0;
}

// The process of a service that runs in a process of its own, opened for waiting; null for any other. A
// service reports itself stopped before its process has ended, and the process holds its image until then.
wrappers::win_handle OwnServiceProcess(const std::wstring& name) {
  const SC_HANDLE manager = OpenSCManagerW(nullptr, SERVICES_ACTIVE_DATABASEW, SC_MANAGER_CONNECT);
  wrappers::win_handle process;
  if (!manager) return process;
  if (const SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof(status),
                             &needed) &&
        status.dwProcessId != 0 && status.dwServiceType == SERVICE_WIN32_OWN_PROCESS) {
      process.reset(OpenProcess(SYNCHRONIZE, FALSE, status.dwProcessId));
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return process;
}

}  // namespace

void ActionInstallService::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "name", mName);
  action_xml::ChildText(element, "display-name", mDisplayName);
  action_xml::ChildText(element, "image-path", mImagePath);
  action_xml::ChildText(element, "service-type", mServiceType);
  std::wstring interactive;
  mInteractive = action_xml::ChildText(element, "interactive", interactive) && action_xml::IsTrue(interactive);
  action_xml::ChildText(element, "group", mGroup);
  action_xml::ChildText(element, "dependency-list", mDependencyList);
  LoadDescription(element);
  action_xml::ChildText(element, "service-start-type", mServiceStartType);
  action_xml::ChildText(element, "recovery-command", mRecoveryCommand);
}

void ActionInstallService::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "name", mName);
  action_xml::AppendChild(element, "display-name", mDisplayName);
  action_xml::AppendChild(element, "image-path", mImagePath);
  action_xml::AppendChild(element, "service-type", mServiceType);
  action_xml::AppendChild(element, "interactive", mInteractive ? L"true" : L"false");
  action_xml::AppendChild(element, "group", mGroup);
  action_xml::AppendChild(element, "dependency-list", mDependencyList);
  SaveDescription(element);
  action_xml::AppendChild(element, "service-start-type", mServiceStartType);
  action_xml::AppendChild(element, "recovery-command", mRecoveryCommand);
  SaveCommon(element);
}

void ActionInstallService::LoadDescription(const pugi::xml_node& element) {
  if (const pugi::xml_node resource = element.child("description").child("resource-string")) {
    mDescriptionId = xml::ReadNumber(xml::Attribute(resource, L"id").value_or(std::wstring()));
  } else {
    action_xml::ChildText(element, "description", mDescription);
  }
}

void ActionInstallService::SaveDescription(pugi::xml_node& element) const {
  if (mDescriptionId != 0) {
    pugi::xml_node resource = element.append_child("description").append_child("resource-string");
    xml::AppendAttribute(resource, L"id", std::to_wstring(mDescriptionId));
  } else {
    action_xml::AppendChild(element, "description", mDescription);
  }
}

bool ActionInstallService::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionInstallService*>(other.get());
  return that && platform::iequals(that->mName, mName);
}

void ActionServiceByName::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "name", mName);
}

void ActionServiceByName::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "name", mName);
  SaveCommon(element);
}

std::wstring ActionServiceByName::GetDescription(ActionContext& context) {
  return FormatDescription(DescriptionId(), context.mLanguage, Expand(context, mName));
}

bool ActionServiceByName::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionServiceByName*>(other.get());
  return that && std::wstring(that->GetName()) == GetName() && platform::iequals(that->mName, mName);
}

std::int32_t ActionUninstallService::Execute(ActionContext& context) {
  const std::wstring name = Expand(context, mName);
  log::Info(Site(__LINE__), L"uninstall-service: name '{}'", name);
  std::int32_t result = 0;
  if (systools::ServiceExists(name)) {
    try {
      systools::RemoveServiceRegistration(name);
    } catch (const exceptions::error& e) {
      result = e.code();
    }
  }
  if (result == 0) systools::RemoveDevices(std::nullopt, name);
  return result;
}

std::int32_t ActionStartService::Execute(ActionContext& context) {
  const std::wstring name = Expand(context, mName);
  if (GetSystemMetrics(SM_CLEANBOOT) != 0) {
    log::Info(Site(__LINE__), L"Skipping start of service '{}' in safe mode.", name);
    return 0;
  }
  log::Info(Site(__LINE__), L"Starting service '{}'.", name);
  try {
    systools::ChangeServiceState(name, SERVICE_START, 0, SERVICE_START_PENDING, SERVICE_RUNNING, kWaitMs);
  } catch (const exceptions::error& e) {
    log::Error(Site(__LINE__), e, L"Unable to start service '{}'.", name);
    return e.code();
  }
  return 0;
}

void ActionStopService::Load(pugi::xml_node element, ActionContext& context) {
  ActionServiceByName::Load(element, context);
  action_xml::ChildText(element, "method", mMethod);
}

void ActionStopService::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "name", mName);
  action_xml::AppendChild(element, "method", mMethod);
  SaveCommon(element);
}

std::int32_t ActionStopService::Execute(ActionContext& context) {
  const std::wstring name = Expand(context, mName);
  try {
    if (!systools::ServiceExists(name)) return 0;
    const wrappers::win_handle process = OwnServiceProcess(name);
    const bool custom = mMethod == L"custom" && !AcceptsStop(name);
    const bool stopped =
        custom ? systools::ChangeServiceState(name, SERVICE_USER_DEFINED_CONTROL, kCustomStopControl,
                                              SERVICE_STOP_PENDING, SERVICE_STOPPED, kWaitMs)
               : systools::ChangeServiceState(name, SERVICE_STOP, SERVICE_CONTROL_STOP, SERVICE_STOP_PENDING,
                                              SERVICE_STOPPED, kWaitMs);
    // What follows a stop replaces or removes the service's files: they are free once its process is gone.
    if (stopped && process && WaitForSingleObject(process.get(), kWaitMs) != WAIT_OBJECT_0) {
      log::Warning(Site(__LINE__), L"{}: the process of service '{}' has not ended.", std::wstring(GetName()), name);
    }
    if (stopped) {
      log::Info(Site(__LINE__), L"{}: service '{}' was successfuly stopped.", std::wstring(GetName()), name);
    } else {
      log::Warning(Site(__LINE__), L"{}: service '{}' was not stopped.", std::wstring(GetName()), name);
    }
    return 0;
  } catch (const exceptions::error& e) {
    log::Error(Site(__LINE__), e, L"{}", std::wstring(GetName()));
    return e.code();
  }
}

}  // namespace plx::repository
