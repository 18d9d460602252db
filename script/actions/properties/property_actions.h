// The actions that change what is not a file's content: "set-property" (also registered as
// "delete-property") writes or deletes a settings property through the process's settings module, or a key
// of an INI file under a working folder; "set-mandatory-label" gives a file object an integrity label;
// "set-file-access" applies a security descriptor to a file object and, when asked, to the folders above
// it up to the first of the machine's known folders.
//
// Threading: one thread (see action.h). The mapping tables are immutable once built.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"
#include "script/actions/action.h"

namespace plx::repository {

enum class PropertyValueType : std::uint32_t {
  None = 0,
  String = 1,
  Dword = 2,
  DwordText = 3,
  Qword = 4,
  QwordText = 5,
};

class ActionSetProperty : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"set-property"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mWorkingDir;
  std::wstring mName;
  PropertyValueType mValueType = PropertyValueType::None;
  std::wstring mValueText;
  std::int32_t mDword = 0;
  std::int64_t mQword = 0;
};

// The same action under its second element name; it saves as "set-property".
class ActionDeleteProperty : public ActionSetProperty {
 public:
  const wchar_t* GetName() override { return L"delete-property"; }
};

class ActionSetMandatoryLabel : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"set-mandatory-label"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // Raises plx::exceptions::error for a level or policy name outside its table.
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mPath;
  std::wstring mMandatoryLevel;
  std::wstring mAccessPolicy;
  bool mInherit = false;
};

class ActionSetFileAccess : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"set-file-access"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mPath;
  std::wstring mSecurityDescriptor;
  bool mResetChildren = true;
  bool mSetParents = false;
};

// The label's relative identifier and the label's policy mask of a name (exact, case-sensitive); raise
// plx::exceptions::error "MandatoryLabelMapping: unknown string '{}'!" / "AccessPolicyMapping: ...".
DWORD MandatoryLabelMapping(const std::wstring& name);
DWORD AccessPolicyMapping(const std::wstring& name);

// True for a folder the parents walk must not change: a drive root, a folder whose last component is a
// reparse point, or one of the machine's known system folders (compared as full paths).
bool StopsParentWalk(const std::wstring& folder);

}  // namespace plx::repository
