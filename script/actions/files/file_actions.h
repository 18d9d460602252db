// The file and folder actions: "copy-file" and "move-file" act at once (asking the transaction whether
// their source is about to be replaced), "create-directory" creates a folder with an optional security
// descriptor, "delete-path" stages every deletion of a tree in the file transaction, and
// "flush-volume-buffers" flushes the volume that holds a path.
//
// Threading: one thread (see action.h).
#pragma once

#include <optional>
#include <string>

#include "script/actions/action.h"
#include "script/actions/files/file_steps.h"
#include "system/processes/security/sid.h"

namespace plx::repository {

class ActionCopyFile : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"copy-file"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  std::int32_t Execute(ActionContext& context) override;
  // "Copying file: %s to %s".
  std::wstring GetDescription(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  file_steps::TwoPaths mPaths;
};

class ActionMoveFile : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"move-file"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // An empty dest deletes src. A failure not started Immediately queues the action for the post-update run.
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  file_steps::TwoPaths mPaths;
};

class ActionCreateDirectory : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"create-directory"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // A folder that exists gets the descriptor too, unless a link stands at the path (refused).
  std::int32_t Execute(ActionContext& context) override;
  // "Creating directory: %s".
  std::wstring GetDescription(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mPath;
  std::wstring mSecurityDescriptor;
  bool mResetChildren = true;
};

class ActionDeletePath : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"delete-path"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // Stages the deletion of the path's tree (or of every match of a pattern), contents before their folder;
  // links are staged, never entered.
  std::int32_t Execute(ActionContext& context) override;
  // "Deleting file: %s".
  std::wstring GetDescription(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;
  // The user whose rights the staged deletions use (for-each-user).
  void SetUserSid(const systools::Sid& sid);

  std::wstring mPath;
  std::optional<bool> mCleanupDirectories;
  std::optional<systools::Sid> mUser;

 private:
  std::int32_t Walk(ActionContext& context, const std::wstring& path);
  void Stage(ActionContext& context, const std::wstring& path, bool clear);
  void CleanUp(ActionContext& context, const std::wstring& path);
};

class ActionFlushVolumeBuffers : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"flush-volume-buffers"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mPath;
};

}  // namespace plx::repository
