// The contexts in which install-script conditions load and evaluate and actions load, run, describe and
// compare: the factories that create script elements by name, the symbol table, the language of progress
// texts, the file transaction, the actions deferred to the post-update run and the helper tools' paths.
// The contexts know nothing of the engine; the engine's state derives from ActionContext.
//
// Threading: no lock; one thread, the one that runs the engine's operation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/symbols/sym_hlp.h"
#include "script/transaction/file_transaction.h"

namespace plx::repository {

class ConditionsFactory;
class IAction;
class ActionsFactory;

class ConditionContext {
 public:
  ConditionContext() = default;
  virtual ~ConditionContext() = default;
  ConditionContext(const ConditionContext&) = delete;
  ConditionContext& operator=(const ConditionContext&) = delete;

  std::shared_ptr<ConditionsFactory> mConditionsFactory;
  SymHlp mSymbols;
  std::uint16_t mLanguage = 1033;
  FileTransaction mTransaction;
};

class ActionContext : public ConditionContext {
 public:
  ActionContext() = default;

  bool mCommitted = false;
  // Set by an action that scheduled its own move for the next boot; the transaction keeps its own flag.
  bool mRebootNeeded = false;
  std::vector<std::shared_ptr<IAction>> mPostUpdateList;
  std::shared_ptr<ActionsFactory> mActionsFactory;
  std::wstring mRunDll32Path;
  std::wstring mRunDll64Path;
  std::wstring mRegvoy32Path;
  std::wstring mRegvoy64Path;
  std::wstring mInfsetra32Path;
  std::wstring mInfsetra64Path;
};

}  // namespace plx::repository
