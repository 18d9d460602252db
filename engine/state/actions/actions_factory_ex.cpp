#include "engine/state/actions/actions_factory_ex.h"

#include "engine/state/mervik_state.h"
#include "framework/exceptions/exceptions.h"

namespace plx::mervik {

MervikState& EngineState(repository::ActionContext& context) {
  auto* state = dynamic_cast<MervikState*>(&context);
  if (!state) throw exceptions::fatal("An engine action runs outside the engine state!");
  return *state;
}

IActionCallback& Callback(repository::ActionContext& context) {
  MervikState& state = EngineState(context);
  if (!state.action_callback) throw exceptions::error(ERROR_INVALID_FUNCTION, "The engine state has no action callback!");
  return *state.action_callback;
}

ActionsFactoryEx::ActionsFactoryEx() {
  Register<ActionExtractFileEx>();
  Register<ActionCommitEx>();
  // The engine's own actions and the driver and service kinds that need the run state.
  Register<ActionInstallProductsEx>();
  Register<ActionInitSecureObjectsEx>();
  Register<ActionInstallDriverInfEx>();
  Register<ActionSetNewInstaller>();
  Register<ActionDeleteObsoleteAvInWsc>();
  Register<ActionDeleteObsoleteFwInWsc>();
  Register<ActionUninstallDriverInfEx>();
  Register<ActionUninstallDriverEx>();
  Register<ActionUninstallServiceEx>();
}

std::int32_t ActionsFactoryEx::ActionExtractFileEx::Execute(repository::ActionContext& context) {
  return Callback(context).AcsExtractFile(mGroupName, mSource, mDestination);
}

std::int32_t ActionsFactoryEx::ActionCommitEx::Execute(repository::ActionContext& context) {
  if (context.mCommitted) return 0;
  IActionCallback& callback = Callback(context);
  context.mCommitted = true;
  return callback.AcsCommitFiles(mParts);
}

std::int32_t ActionsFactoryEx::ActionInstallProductsEx::Execute(repository::ActionContext& context) {
  return Callback(context).AcsInstallProducts(0);
}

}  // namespace plx::mervik
