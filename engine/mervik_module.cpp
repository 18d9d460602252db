// The engine library "Mervik.dll": its entry points by name and ordinal.
#include "base/lifetime/dll_unload.h"
#include "base/log/front_end.h"
#include "engine/entry/engine_entry.h"
#include "engine/exports/custom_actions.h"
#include "engine/operations/config/load_time_tables.h"
#include "engine/process/mervik_process.h"
#include "framework/exceptions/exceptions.h"
#include "guard/crashguard/global_module_holder.h"
#include "platform/modules/modules.h"
#include "platform/base/types.h"
#include "platform/windows.h"
#include "services/lumic/nubel_client.h"

namespace {

plx::log::LogSite RunSite(int line) { return plx::log::LogSite("mervik", "4D7B21E8", line); }

// The engine's own copy of the crash guard (MervikInit installs it), made at the module's load; as a library's
// holder it lets its module go with an exit action. It stays out of the load-time tables' library, which
// the test programs share, as every copy of the crash guard is a deliverable's own.
plx::crashguard::GlobalModuleHolder g_crash_guard;

// The module's load-time tables and registrations, from its load to its unload.
const plx::mervik::LoadTimeTables g_load_time_tables(plx::mervik::EngineModuleBase());

}  // namespace

// One setup run for the process's command line; the pushed argument of some callers is not read. An error
// that ends the run past every point that handles one (a configuration that cannot be read) ends it with
// the error's code, E_FAIL for one without a code, instead of taking the host program down.
extern "C" std::int32_t MervikRun() {
  try {
    plx::mervik::MervikProcess process;
    return static_cast<std::int32_t>(process.Run(plx::mervik::EngineModuleBase(), GetCommandLineW()));
  } catch (const plx::exceptions::detail::base& failure) {
    plx::log::Error(RunSite(__LINE__), failure, "The setup run has ended with an error.");
    return failure.code() != 0 && failure.code() != -1 ? failure.code() : static_cast<std::int32_t>(E_FAIL);
  } catch (const std::exception& failure) {
    plx::log::Error(RunSite(__LINE__), failure, "The setup run has ended with an error.");
    return static_cast<std::int32_t>(E_FAIL);
  }
}

PLX_EXPORT("on_dorad_dll_unload", on_dorad_dll_unload);
// The custom actions of the install scripts, in the standard-call form of four 32-bit arguments.
PLX_EXPORT("_AcsStopSoftwareUpdater@16", plx::mervik::exports::AcsStopSoftwareUpdater);
PLX_EXPORT("_AcsUninstallAbsolute@16", plx::mervik::exports::AcsUninstallAbsolute);
PLX_EXPORT("_AcsCleanupZud@16", plx::mervik::exports::AcsCleanupZud);
PLX_EXPORT("_AcsMergeDoradIni@16", plx::mervik::exports::AcsMergeDoradIni);
PLX_EXPORT("_AcsFixSasValue@16", plx::mervik::exports::AcsFixSasValue);
PLX_EXPORT("_AcsSaveHardwareId@16", plx::mervik::exports::AcsSaveHardwareId);
PLX_EXPORT("_AcsRunKivUiPlugin32@16", plx::mervik::exports::AcsRunKivUiPlugin32);
PLX_EXPORT("_AcsClearMsiFromQozAndFmw@16", plx::mervik::exports::AcsClearMsiFromQozAndFmw);
PLX_EXPORT("_AcsStartShields@16", plx::mervik::exports::AcsStartShields);
PLX_EXPORT("_AcsCleanXal2013EsePlugins@16", plx::mervik::exports::AcsCleanXal2013EsePlugins);
PLX_EXPORT("_AcsRemoveWfpFilters@16", plx::mervik::exports::AcsRemoveWfpFilters);
// The notification channel's client, for the modules loaded into the process.
PLX_EXPORT_ORDINAL(plx::nubel::k_register_nubel_export_name, plx::nubel::k_register_nubel_export_ordinal,
                   plx::nubel::RegisterNubelNotificationHandler);
PLX_EXPORT_ORDINAL("MervikCleanup", 27, MervikCleanup);
PLX_EXPORT_ORDINAL("MervikInit", 28, MervikInit);
PLX_EXPORT_ORDINAL("MervikRun", 29, MervikRun);
PLX_EXPORT_ORDINAL("LoadLanguageName", 30, LoadLanguageName);
PLX_EXPORT_ORDINAL("LoadSetupString", 31, LoadSetupString);
PLX_EXPORT_ORDINAL("RequestReboot", 32, RequestReboot);
