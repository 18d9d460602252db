// The registry actions: "registry-set-value" (a string, a number, bytes or a list of strings, or strings
// added to or removed from a list), "registry-delete-value" and "registry-delete-key", in the view the
// wow-target names. They work on the registry directly, not through the file transaction; every failure is
// a result code and a log line.
//
// Threading: one thread (see action.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/actions/action.h"

namespace plx::repository {

class ActionSetRegistry : public ActionGeneric {
 public:
  enum Kind : int {
    kNone = 0,
    kStringExpand = 1,
    kString = 2,
    kMultiStringExpand = 3,
    kDwordExpand = 4,
    kDword = 5,
    kBinary = 6,
    kMultiStringAdd = 7,
    kMultiStringRemove = 8,
  };

  const wchar_t* GetName() override { return L"registry-set-value"; }
  // Raises plx::exceptions::error (13) for a "value-binary" text that is no sequence of hexadecimal pairs.
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mRootKey;
  std::wstring mKey;
  std::wstring mName;
  int mKind = kNone;
  std::wstring mString;
  std::wstring mExpandString;
  std::uint32_t mNumber = 0;
  std::wstring mNumberText;
  std::vector<std::uint8_t> mBytes;
  std::vector<std::wstring> mStrings;
  std::wstring mWowTarget;

 private:
  void Attempt(ActionContext& context, bool& deferred);
  void WriteMultiString(HKEY root, const std::wstring& key, const std::wstring& name,
                        const std::vector<std::wstring>& strings, REGSAM view, const wchar_t* form,
                        const std::wstring& shown, const std::wstring& detail);
};

class ActionDeleteRegistryValue : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"registry-delete-value"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mRootKey;
  std::wstring mKey;
  std::wstring mName;
  std::wstring mWowTarget;
};

class ActionDeleteRegistryKey : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"registry-delete-key"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mRootKey;
  std::wstring mKey;
  std::wstring mWowTarget;
};

}  // namespace plx::repository
