// The complete update (MervikProcess::PerformCompleteUpdate, operation complete_update): the actions an update
// left in "CompleteUpdate.xml" for after the restart run once, after the editions are settled; the file is
// consumed before they run, so that no action runs twice.
#include <map>
#include <set>
#include <string>

#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "engine/definitions/complete_update.h"
#include "engine/process/detection/detection_guesses.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "telemetry/stats/mervik_stats.h"
#include "engine/operations/process_helpers.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::int32_t kEventType = 70;
constexpr std::int32_t kEventSubtype = 60;

}  // namespace

std::uint32_t MervikProcess::PerformCompleteUpdate() {
  log::Info(kSite, "Program completion has started.");
  SetupIni& ini = setup_state_.setup_ini;

  // Definitions recorded under the 32-bit name with a version above the installed definitions' own.
  const auto vps = ini.parts.find(L"vps");
  if (vps != ini.parts.end() && vps->second.current.name == L"vps_win32") {
    const std::wstring definitions = state_.mSymbols.ExpandPath(L"%ROPATH%", L"defs\\plxdefs.ini");
    const std::uint32_t latest = VersionFromDefinitions(ini::read_string(definitions, L"Definitions", L"Latest", L""));
    if (latest != 0 && latest < static_cast<std::uint32_t>(vps->second.current.version)) {
      vps->second.current.name = L"vps_windows";
      vps->second.current.version = static_cast<std::int32_t>(latest);
      log::Warning(kSite, "PerformCompleteUpdate: AV-18787 hotfix applied. Vps version set to vps_windows={}.", latest);
    }
  }

  if (statistics_) {
    try {
      CollectStatisticsIdentity();
    } catch (const exceptions::detail::base&) {
      // The statistics never stop the operation.
    }
  }

  if (ini.real_edition != -1) ini.edition = ini.real_edition;
  ini.new_edition = -1;
  state_.edition = -1;

  std::uint32_t result = 0;
  try {
    ActionCollection install;
    for (const auto& action : ReadCompleteUpdate(state_)) AddAction(install, action);
    PkgEngine& engine = pkg_engine_ ? *pkg_engine_ : CreatePkgEngine();
    engine.SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeInstalled, nullptr);
    result = InitAllGroups({L"setup", L"program", L"vps", kVusk2}, true);
    if (result != 0) {
      throw exceptions::error(exceptions::error_formatted, -1,
                              L"PerformCompleteUpdate InitAllGroups has failed with code {}!", result);
    }
    log::Info(kSite, "PerformCompleteUpdate: executing of complete actions ({}) has started.", install.size());
    ActionCollection uninstall;
    result = PerformUpdate({}, uninstall, install);
  } catch (const exceptions::detail::base& e) {
    log::Warning(kSite, std::string_view(e.what()));
  }

  // The end event reports the completion's own result.
  error_code_ = result;
  SendOperationEvent(telemetry_.get(), kEventType, kEventSubtype, ReportSessionStatistics());
  WriteStatistics();
  return result;
}

}  // namespace plx::mervik
