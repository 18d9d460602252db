// The filter kinds: "register-driver-filter" puts a driver into the upper or lower filter list of a device
// setup class (at the front, the end, or beside an anchor), "unregister-driver-filter" takes it out. The
// lists are REG_MULTI_SZ values under the class's key; names match case-sensitively.
//
// Threading: one thread (see action.h).
#pragma once

#include <string>
#include <vector>

#include "script/actions/action.h"

namespace plx::repository {

class ActionRegisterDriverFilter : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"register-driver-filter"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // Deferred to the post-update list (0) when the start type says not now; else 0 or the registry's
  // error. An unknown filter type raises plx::exceptions::error.
  std::int32_t Execute(ActionContext& context) override;
  // "Registering %s as a filter driver".
  std::wstring GetDescription(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mClassGuid, mFilterType, mDriverName, mInsertBefore, mInsertAfter;
};

class ActionUnregisterDriverFilter : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"unregister-driver-filter"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0 (also when the driver is not in the list) or the registry's error. An unknown filter type raises
  // plx::exceptions::error.
  std::int32_t Execute(ActionContext& context) override;
  // "Unregistering %s as a filter driver".
  std::wstring GetDescription(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mClassGuid, mFilterType, mDriverName;
};

// "FilterTypeLower" → "LowerFilters", "FilterTypeUpper" → "UpperFilters" (exact); any other text raises
// plx::exceptions::error "FilterTypeMapping: unknown string '{}'!".
const wchar_t* FilterTypeMapping(const std::wstring& text);

// The list rewrite of "register-driver-filter": empty entries dropped, then `name` placed before the first
// `before` (at the front when absent), else right after the first `after` (at the end when absent), else at
// the end. False, the list untouched, when the name is there and no anchor is given.
bool PlaceFilter(std::vector<std::wstring>& list, const std::wstring& name, const std::wstring& before,
                 const std::wstring& after);

// The REG_MULTI_SZ bytes of a list: entries joined by one NUL, followed by two.
std::vector<wchar_t> MultiStringBytes(const std::vector<std::wstring>& list);

}  // namespace plx::repository
