// "extract-file" (one file of a group's package into the context's file transaction) and
// "commit-extracted-files" (the transaction committed, once per list). Extraction needs the package engine:
// only the engine's subclass of ActionExtractFile can run it.
//
// Threading: one thread (see action.h).
#pragma once

#include <set>
#include <string>

#include "script/actions/action.h"

namespace plx::repository {

class ActionExtractFile : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"extract-file"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // Raises plx::exceptions::fatal: the engine's subclass runs it.
  std::int32_t Execute(ActionContext& context) override;
  // "Extracting file: %s" with the file name of the expanded destination.
  std::wstring GetDescription(ActionContext& context) override;
  // The same class, group name and destination equal ignoring case.
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mGroupName;
  std::wstring mSource;
  std::wstring mDestination;
};

class ActionCommit : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"commit-extracted-files"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // Commits the context's transaction unless this list committed already; a framework exception's code is
  // the result.
  std::int32_t Execute(ActionContext& context) override;
  // "Replacing files".
  std::wstring GetDescription(ActionContext& context) override;
  // Any other commit.
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::set<std::wstring> mParts;  // the parts the running operation updates; set by the engine
};

}  // namespace plx::repository
