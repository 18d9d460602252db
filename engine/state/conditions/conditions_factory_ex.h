// The engine's condition factory: the base registrations plus the conditions that need the engine state,
// whose evaluations read the MervikState they are given as context (any other context: false, except
// "is-reboot-needed" with type "transaction").
//
// Threading: built once by MervikState, read-only afterwards; conditions evaluate on the engine's thread.
#pragma once

#include "script/conditions/conditions_factory.h"
#include "script/conditions/engine_state_conditions.h"

namespace plx::mervik {

class ConditionsFactoryEx : public repository::ConditionsFactory {
 public:
  ConditionsFactoryEx();

#define PLX_ENGINE_CONDITION(Ex, Base)                              \
  class Ex : public repository::Base {                              \
   public:                                                          \
    bool Evaluate(repository::ConditionContext& context) override; \
  }
  PLX_ENGINE_CONDITION(ConditionSetSelectedEx, ConditionSetSelected);
  PLX_ENGINE_CONDITION(ConditionCommandLineParameterEx, ConditionCommandLineParameter);
  PLX_ENGINE_CONDITION(ConditionIsCurrentEditionEx, ConditionIsCurrentEdition);
  PLX_ENGINE_CONDITION(ConditionIsInstalledEditionEx, ConditionIsInstalledEdition);
  PLX_ENGINE_CONDITION(ConditionIsGroupBlacklistedEx, ConditionIsGroupBlacklisted);
  PLX_ENGINE_CONDITION(ConditionIsGroupSelectedEx, ConditionIsGroupSelected);
  PLX_ENGINE_CONDITION(ConditionIsModeEx, ConditionIsMode);
  PLX_ENGINE_CONDITION(ConditionIsOperationEx, ConditionIsOperation);
  PLX_ENGINE_CONDITION(ConditionIsRebootNeededEx, ConditionIsRebootNeeded);
#undef PLX_ENGINE_CONDITION
};

}  // namespace plx::mervik
