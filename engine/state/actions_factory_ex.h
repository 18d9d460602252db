// The engine's action factory: the base registrations, with the actions that need the install process
// replaced by subclasses that reach it through the MervikState they are given as context.
//
// Threading: built once by MervikState, read-only afterwards; actions run on the engine's thread.
#pragma once

#include "script/actions/actions_factory.h"
#include "script/actions/extract_actions.h"

namespace plx::mervik {

class ActionsFactoryEx : public repository::ActionsFactory {
 public:
  ActionsFactoryEx();

  // The file out of the group's installed package into the state's transaction: the action callback's
  // AcsExtractFile with the three texts as loaded.
  class ActionExtractFileEx : public repository::ActionExtractFile {
   public:
    std::int32_t Execute(repository::ActionContext& context) override;
  };

  // Once per list, the action callback's AcsCommitFiles with the parts the operation updates.
  class ActionCommitEx : public repository::ActionCommit {
   public:
    std::int32_t Execute(repository::ActionContext& context) override;
  };
};

}  // namespace plx::mervik
