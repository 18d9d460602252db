#include "engine/state/conditions/conditions_factory_ex.h"

#include "base/log/front_end.h"
#include "engine/state/conditions/edition_mapping.h"
#include "engine/state/mervik_state.h"
#include "framework/exceptions/exceptions.h"

namespace plx::mervik {

namespace {

using repository::ConditionContext;
using repository::EqualsIgnoringCase;

log::LogSite Site(int line) { return log::LogSite("cond", "4F0A6C21", line); }

MervikState* Engine(ConditionContext& context) { return dynamic_cast<MervikState*>(&context); }
const wchar_t* Is(bool yes) { return yes ? L"is" : L"is not"; }

bool ModeIs(const MervikState& state, const std::wstring& name, bool& known) {
  known = true;
  const int mode = state.start_mode;
  if (EqualsIgnoringCase(name, L"none")) return mode == 1;
  if (EqualsIgnoringCase(name, L"sfx")) return mode == 2 || mode == 3;
  if (EqualsIgnoringCase(name, L"sfxLite")) return state.IsOnlineInstaller();
  if (EqualsIgnoringCase(name, L"sfxClear")) return mode == 14 || mode == 15;
  if (EqualsIgnoringCase(name, L"controlPanel")) return mode == 4;
  if (EqualsIgnoringCase(name, L"finishInstall")) return mode == 16;
  known = false;
  return false;
}

bool OperationIs(int operation, const std::wstring& name, bool& known) {
  static const struct {
    const wchar_t* name;
    int first;
    int second;
  } kOperations[] = {{L"install", 2, 2},           {L"finishInstall", 18, 18},
                     {L"change", 3, 3},            {L"repairSetup", 4, 4},
                     {L"repair", 5, 5},            {L"uninstall", 6, 6},
                     {L"updateSetup", 8, 8},       {L"updateSetupAndVps", 19, 19},
                     {L"updateSetupPackages", 16, 16}, {L"updateSetupPackagesAndVps", 20, 20},
                     {L"updatePackages", 17, 17},  {L"updateProgram", 10, 10},
                     {L"updateVps", 7, 10},        {L"checkForUpdates", 13, 13}};
  for (const auto& row : kOperations) {
    if (EqualsIgnoringCase(name, row.name)) {
      known = true;
      return operation == row.first || operation == row.second;
    }
  }
  known = false;
  return false;
}

}  // namespace

ConditionsFactoryEx::ConditionsFactoryEx() {
  Register<ConditionSetSelectedEx>();
  Register<ConditionCommandLineParameterEx>();
  Register<ConditionIsCurrentEditionEx>();
  Register<ConditionIsInstalledEditionEx>();
  Register<ConditionIsGroupBlacklistedEx>();
  Register<ConditionIsGroupSelectedEx>();
  Register<ConditionIsModeEx>();
  Register<ConditionIsOperationEx>();
  Register<ConditionIsRebootNeededEx>();
}

bool ConditionsFactoryEx::ConditionSetSelectedEx::Evaluate(ConditionContext& context) {
  const MervikState* state = Engine(context);
  return state && state->default_selection;
}

bool ConditionsFactoryEx::ConditionCommandLineParameterEx::Evaluate(ConditionContext& context) {
  const MervikState* state = Engine(context);
  if (!state) return false;
  const std::wstring* option = state->GetCommandLine().FindOption(name.data(), name.size());
  const bool result = option && (value.empty() || *option == value);
  const wchar_t* verdict = result ? L"exists" : L"does not exist";
  if (value.empty()) {
    log::Debug(Site(__LINE__), L"ConditionCommandLineParameterEx: option /{} {}", name, verdict);
  } else {
    log::Debug(Site(__LINE__), L"ConditionCommandLineParameterEx: option /{}:'{}' {}", name, value, verdict);
  }
  return result;
}

bool ConditionsFactoryEx::ConditionIsCurrentEditionEx::Evaluate(ConditionContext& context) {
  const MervikState* state = Engine(context);
  if (!state) return false;
  try {
    const bool result = EditionMapping(name) == state->edition;
    log::Debug(Site(__LINE__), L"ConditionIsCurrentEditionEx: current edition {} {} set", name, Is(result));
    return result;
  } catch (const exceptions::detail::base& e) {
    log::Warning(Site(__LINE__), "{}", e.what());
    return false;
  }
}

bool ConditionsFactoryEx::ConditionIsInstalledEditionEx::Evaluate(ConditionContext& context) {
  const MervikState* state = Engine(context);
  if (!state || !state->condition_callback) return false;
  try {
    const std::int32_t installed = state->condition_callback->GetCurrentEdition();
    const bool result = EditionMapping(name) == installed;
    log::Debug(Site(__LINE__), L"ConditionIsInstalledEditionEx: installed edition {} {} set", name, Is(result));
    return result;
  } catch (const exceptions::detail::base& e) {
    log::Warning(Site(__LINE__), "{}", e.what());
    return false;
  }
}

bool ConditionsFactoryEx::ConditionIsGroupBlacklistedEx::Evaluate(ConditionContext& context) {
  const MervikState* state = Engine(context);
  if (!state || !state->condition_callback) return false;
  const bool result = state->condition_callback->IsAutoDeploymentBlacklisted(name);
  log::Debug(Site(__LINE__), L"ConditionIsGroupBlacklistedEx: group {} {} blacklisted", name, Is(result));
  return result;
}

bool ConditionsFactoryEx::ConditionIsGroupSelectedEx::Evaluate(ConditionContext& context) {
  const MervikState* state = Engine(context);
  if (!state) return false;
  bool result = false;
  for (const auto& [part, disabled] : state->disabled_groups) {
    if (disabled.IsSelected(name)) continue;  // the group's condition failed in this part
    const auto selected = state->selected_groups.find(part);
    if (selected != state->selected_groups.end() && selected->second.IsSelected(name)) {
      result = true;
      break;
    }
  }
  log::Debug(Site(__LINE__), L"ConditionIsGroupSelectedEx: group {} {} selected", name, Is(result));
  return result;
}

bool ConditionsFactoryEx::ConditionIsModeEx::Evaluate(ConditionContext& context) {
  const MervikState* state = Engine(context);
  if (!state) return false;
  bool known = false;
  const bool result = ModeIs(*state, name, known);
  if (!known) {
    const int op = state->operation;
    const int level = (op == 4 || op == 8 || op == 16) ? log::level::warning : log::level::error;
    log::WriteFormatted(level, Site(__LINE__), L"ConditionModeEx: unknown mode '{}'!", name);
  }
  log::Debug(Site(__LINE__), L"ConditionModeEx: mode {} {} set", name, Is(result));
  return result;
}

bool ConditionsFactoryEx::ConditionIsOperationEx::Evaluate(ConditionContext& context) {
  const MervikState* state = Engine(context);
  if (!state) return false;
  bool known = false;
  const bool result = OperationIs(state->operation, name, known);
  if (!known) {
    const int op = state->operation;
    const bool setup = op == 4 || op == 8 || op == 16 || op == 19 || op == 20;
    log::WriteFormatted(setup ? log::level::warning : log::level::error, Site(__LINE__),
                        L"ConditionIsOperationEx: unknown operation '{}'!", name);
  }
  log::Debug(Site(__LINE__), L"ConditionIsOperationEx: operation {} {} set", name, Is(result));
  return result;
}

bool ConditionsFactoryEx::ConditionIsRebootNeededEx::Evaluate(ConditionContext& context) {
  const MervikState* state = Engine(context);
  if (!state || !EqualsIgnoringCase(type, L"product")) return ConditionIsRebootNeeded::Evaluate(context);
  const bool result = state->IsRebootNeeded();
  log::Debug(Site(__LINE__), L"ConditionIsRebootNeededEx: {} reboot {} needed", type, Is(result));
  return result;
}

}  // namespace plx::mervik
