#include <algorithm>
#include <string>
#include <vector>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "script/actions/services/service_actions.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "5C2D7A11", line); }

constexpr std::uint32_t kBadArguments = 160;  // ERROR_BAD_ARGUMENTS

bool GetServiceTag(const std::wstring& name, DWORD& tag) {
  const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\" + name;
  return registry::get_dword(HKEY_LOCAL_MACHINE, key.c_str(), L"Tag", tag);
}

}  // namespace

std::vector<DWORD> PlaceInOrder(std::vector<DWORD> tags, DWORD own, const DWORD* anchor, bool before) {
  const auto mine = std::find(tags.begin(), tags.end(), own);
  if (mine != tags.end()) tags.erase(mine);
  if (anchor) {
    const auto at = std::find(tags.begin(), tags.end(), *anchor);
    if (at != tags.end()) {
      tags.insert(before ? at : at + 1, own);
      return tags;
    }
  }
  if (before && !tags.empty()) {
    tags.insert(tags.begin(), own);
  } else {
    tags.push_back(own);
  }
  return tags;
}

std::uint32_t ManageDriverOrder(const wchar_t* group, const wchar_t* name, const wchar_t* anchor, bool before) {
  if (!group || !name) return kBadArguments;
  std::vector<DWORD> tags;
  try {
    tags = systools::ReadGroupOrderList(group);
  } catch (const exceptions::detail::base&) {
    log::Warning(Site(__LINE__), L"ManageDriverOrder: get order group failed for group '{}'.", std::wstring(group));
    return 0;
  }
  DWORD own = 0;
  if (!GetServiceTag(name, own)) {
    log::Error(Site(__LINE__), L"ManageDriverOrder: service '{}' does not have Tag id.", std::wstring(name));
    return kBadArguments;
  }
  DWORD anchor_tag = 0;
  const bool anchored = anchor && *anchor && GetServiceTag(anchor, anchor_tag);
  tags = PlaceInOrder(std::move(tags), own, anchored ? &anchor_tag : nullptr, before);
  try {
    systools::WriteGroupOrderList(group, tags);
  } catch (const exceptions::detail::base&) {
    log::Error(Site(__LINE__), L"ManageDriverOrder: order for group '{}' could not be saved to registry.",
               std::wstring(group));
    return ERROR_ACCESS_DENIED;
  }
  return 0;
}

}  // namespace plx::repository
