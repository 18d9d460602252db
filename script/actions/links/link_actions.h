// The link actions: "create-hardlink" and "create-symlink" put a link to an existing object (or, with a "*"
// mask in the source's last component, to every matching entry of a folder) at another place, made under a
// temporary name and moved there at once or at the next boot, falling back to a copy when no link can be
// made. A failing pair is logged and the next pair still runs; the first failure is the result.
//
// Threading: one thread (see action.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "script/actions/action.h"
#include "script/actions/files/file_steps.h"

namespace plx::repository {

class ActionLinkGeneric : public ActionGeneric {
 public:
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  std::int32_t Execute(ActionContext& context) override;

  file_steps::TwoPaths mPaths;

 protected:
  ~ActionLinkGeneric() = default;
  // "CreateHardlink" or "CreateSymlink", the name in log lines.
  virtual const wchar_t* Kind() = 0;
  // Raises plx::exceptions::error for a link that cannot be placed.
  virtual void LinkOne(ActionContext& context, const std::wstring& target, const std::wstring& link) = 0;
  // The final move at the next boot: PostUpdate, or Auto over a file or onto a staged replacement.
  bool AtReboot(const std::wstring& pending, const std::wstring& link) const;

 private:
  std::vector<std::pair<std::wstring, std::wstring>> Pairs(ActionContext& context, const std::wstring& src,
                                                           const std::wstring& dest);
};

class ActionCreateHardlink : public ActionLinkGeneric {
 public:
  const wchar_t* GetName() override { return L"create-hardlink"; }
  // "Creating hardlink: %s to %s".
  std::wstring GetDescription(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

 protected:
  const wchar_t* Kind() override { return L"CreateHardlink"; }
  void LinkOne(ActionContext& context, const std::wstring& target, const std::wstring& link) override;
};

class ActionCreateSymlink : public ActionLinkGeneric {
 public:
  const wchar_t* GetName() override { return L"create-symlink"; }
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

 protected:
  const wchar_t* Kind() override { return L"CreateSymlink"; }
  void LinkOne(ActionContext& context, const std::wstring& target, const std::wstring& link) override;
};

// The regular expression of a file mask: "*" any text, every other character literal.
std::wstring MaskExpression(const std::wstring& mask);

}  // namespace plx::repository
