// The engine's driver and service kinds: the base actions with what needs the run state (the reboot flag,
// the post-update list, the operation).
#include <algorithm>
#include <exception>
#include <iterator>

#include "base/log/front_end.h"
#include "engine/state/actions/actions_factory_ex.h"
#include "engine/state/mervik_state.h"
#include "platform/services/service_manager/services.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("actions", "8B27E4C6", __LINE__);

constexpr int kOperationUninstall = 6;
const wchar_t kRunOnceKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const wchar_t kRepairValue[] = L"PxRepair";

// NETCFG_E_NO_WRITE_LOCK, NETCFG_E_NEED_REBOOT and ERROR_SERVICE_MARKED_FOR_DELETE as an HRESULT: the
// network configuration takes the package only after a reboot.
constexpr std::uint32_t kRetryAfterReboot[] = {0x8004A024, 0x8004A025, 0x80070430};

// During an uninstall a service that still runs (or starts) goes only with a reboot.
void NoteRunningService(repository::ActionContext& context, const std::wstring& name) {
  MervikState& state = EngineState(context);
  const std::wstring service = context.mSymbols.ExpandPath(name);
  if (state.GetOperation() != kOperationUninstall) return;
  try {
    const DWORD current = systools::QueryServiceState(service);
    if (current == SERVICE_RUNNING || current == SERVICE_START_PENDING) state.SetRebootNeeded();
  } catch (const std::exception&) {
    // No service manager, or the service is gone already: nothing keeps it.
  }
}

}  // namespace

std::int32_t ActionsFactoryEx::ActionInstallDriverInfEx::Execute(repository::ActionContext& context) {
  MervikState& state = EngineState(context);
  std::wstring repair;
  if (registry::get_string(HKEY_LOCAL_MACHINE, kRunOnceKey, kRepairValue, repair)) {
    registry::delete_value(HKEY_LOCAL_MACHINE, kRunOnceKey, kRepairValue);
  }
  const std::int32_t result = ActionInstallDriverInf::Execute(context);
  // The repair entry survives whatever the driver's installer does with RunOnce.
  if (!repair.empty()) registry::set_string(HKEY_LOCAL_MACHINE, kRunOnceKey, kRepairValue, repair.c_str(), REG_SZ);

  const auto code = static_cast<std::uint32_t>(result);
  if (std::find(std::begin(kRetryAfterReboot), std::end(kRetryAfterReboot), code) != std::end(kRetryAfterReboot)) {
    AddToPostUpdateList(context);
    state.SetRebootNeeded();
  } else if (result != 0) {
    log::Error(kSite, "Unable to install NDIS driver.");
  }
  return result;
}

std::int32_t ActionsFactoryEx::ActionUninstallDriverInfEx::Execute(repository::ActionContext& context) {
  const std::int32_t result = ActionUninstallDriverInf::Execute(context);
  NoteRunningService(context, mServiceName);
  return result;
}

std::int32_t ActionsFactoryEx::ActionUninstallDriverEx::Execute(repository::ActionContext& context) {
  const std::int32_t result = ActionUninstallDriver::Execute(context);
  NoteRunningService(context, mDriverName);
  return result;
}

std::int32_t ActionsFactoryEx::ActionUninstallServiceEx::Execute(repository::ActionContext& context) {
  const std::int32_t result = ActionUninstallService::Execute(context);
  NoteRunningService(context, mName);
  return result;
}

}  // namespace plx::mervik
