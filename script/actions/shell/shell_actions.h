// The actions on objects the shell and the Task Scheduler own: "create-shortcut" writes a .lnk file through
// the shell's link object (comment from a string of the engine's table or a text, optionally an application
// user model id), "delete-scheduled-task" removes one task of a folder, or every task and then the folder.
//
// Threading: one thread (see action.h); each action initialises COM on it for itself.
#pragma once

#include <cstdint>
#include <string>

#include "script/actions/action.h"

namespace plx::repository {

class ActionCreateShortcut : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"create-shortcut"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0, an HRESULT of the link object, or 3 when the link's folder cannot be made.
  std::int32_t Execute(ActionContext& context) override;
  // "Creating shortcut: %s for %s" with the file names of the link and the target.
  std::wstring GetDescription(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mLinkPath;
  std::wstring mTargetPath;
  std::wstring mTargetArguments;
  std::wstring mWorkingDirectory;
  std::wstring mIconPath;
  std::wstring mDescription;
  std::uint32_t mDescriptionId = 0;
  std::wstring mAppId;
};

class ActionDeleteScheduledTask : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"delete-scheduled-task"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0, or the code of the Task Scheduler's failure.
  std::int32_t Execute(ActionContext& context) override;
  // "Deleting scheduled task: %s\%s" with the folder and the name.
  std::wstring GetDescription(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mFolder;
  std::wstring mName;
};

}  // namespace plx::repository
