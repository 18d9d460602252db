#include "script/actions/services/driver_filter_actions.h"

#include <algorithm>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/actions/files/file_steps.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "C07F3A92", line); }

using file_steps::Expand;

constexpr std::uint32_t kRegisteringFilter = 25517;
constexpr std::uint32_t kUnregisteringFilter = 25518;

struct filter_type_row {
  const wchar_t* text;
  const wchar_t* value;
};

const std::vector<filter_type_row>& BuildFilterTypeTable() {
  static const std::vector<filter_type_row> table = {{L"FilterTypeLower", L"LowerFilters"},
                                                     {L"FilterTypeUpper", L"UpperFilters"}};
  return table;
}

std::wstring ClassKey(const std::wstring& class_guid) {
  return L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + class_guid;
}

bool WriteList(const std::wstring& key, const wchar_t* value, const std::vector<std::wstring>& list) {
  const std::vector<wchar_t> bytes = MultiStringBytes(list);
  return registry::set_raw(HKEY_LOCAL_MACHINE, key.c_str(), value, bytes.data(),
                           static_cast<DWORD>(bytes.size() * sizeof(wchar_t)), REG_MULTI_SZ);
}

bool DriverRunning(const std::wstring& name) {
  try {
    return systools::ServiceExists(name) && systools::IsServiceRunning(name);
  } catch (const exceptions::detail::base&) {
    return false;
  }
}

}  // namespace

const wchar_t* FilterTypeMapping(const std::wstring& text) {
  for (const filter_type_row& row : BuildFilterTypeTable()) {
    if (text == row.text) return row.value;
  }
  throw exceptions::error(exceptions::error_formatted, -1, L"FilterTypeMapping: unknown string '{}'!", text);
}

bool PlaceFilter(std::vector<std::wstring>& list, const std::wstring& name, const std::wstring& before,
                 const std::wstring& after) {
  std::erase_if(list, [](const std::wstring& entry) { return entry.empty(); });
  auto present = std::find(list.begin(), list.end(), name);
  if (present != list.end()) {
    if (before.empty() && after.empty()) return false;
    list.erase(present);
  }
  if (!before.empty()) {
    const auto anchor = std::find(list.begin(), list.end(), before);
    list.insert(anchor == list.end() ? list.begin() : anchor, name);
  } else if (auto anchor = std::find(list.begin(), list.end(), after); !after.empty() && anchor != list.end()) {
    list.insert(anchor + 1, name);
  } else {
    list.push_back(name);
  }
  return true;
}

std::vector<wchar_t> MultiStringBytes(const std::vector<std::wstring>& list) {
  std::vector<wchar_t> bytes;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) bytes.push_back(L'\0');
    bytes.insert(bytes.end(), list[i].begin(), list[i].end());
  }
  bytes.push_back(L'\0');
  bytes.push_back(L'\0');
  return bytes;
}

void ActionRegisterDriverFilter::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "class-guid", mClassGuid);
  action_xml::ChildText(element, "filter-type", mFilterType);
  action_xml::ChildText(element, "driver-name", mDriverName);
  action_xml::ChildText(element, "insert-before", mInsertBefore);
  action_xml::ChildText(element, "insert-after", mInsertAfter);
}

void ActionRegisterDriverFilter::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  for (const auto& [name, text] : {std::pair{"class-guid", &mClassGuid}, std::pair{"filter-type", &mFilterType},
                                   std::pair{"driver-name", &mDriverName}, std::pair{"insert-before", &mInsertBefore},
                                   std::pair{"insert-after", &mInsertAfter}}) {
    if (!text->empty()) action_xml::AppendChild(element, name, *text);
  }
  SaveCommon(element);
}

std::wstring ActionRegisterDriverFilter::GetDescription(ActionContext& context) {
  return FormatDescription(kRegisteringFilter, context.mLanguage, Expand(context, mDriverName));
}

bool ActionRegisterDriverFilter::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionRegisterDriverFilter*>(other.get());
  return that && platform::iequals(mDriverName, that->mDriverName) && platform::iequals(mClassGuid, that->mClassGuid) &&
         platform::iequals(mFilterType, that->mFilterType) && mInsertBefore == that->mInsertBefore &&
         mInsertAfter == that->mInsertAfter;
}

std::int32_t ActionRegisterDriverFilter::Execute(ActionContext& context) {
  const std::wstring name = Expand(context, mDriverName);
  log::Info(Site(__LINE__), L"Executing 'RegisterDriverFilter', '{}'", name);
  const bool now = mStartType == StartType::Immediately || mStartType == StartType::Regularly ||
                   (mStartType == StartType::Auto && DriverRunning(name));
  if (!now) {
    AddToPostUpdateList(context);
    return 0;
  }
  const std::wstring key = ClassKey(mClassGuid);
  const wchar_t* value = FilterTypeMapping(mFilterType);
  std::vector<std::wstring> list;
  if (!registry::get_multi_string(HKEY_LOCAL_MACHINE, key.c_str(), value, list)) {
    const DWORD error = GetLastError();
    log::Error(Site(__LINE__), L"Unable to retrieve drivers filters from registry '{}\\{}'. Error code: {}", key,
               std::wstring(value), GetSystemErrorText(error));
    return static_cast<std::int32_t>(error);
  }
  if (!PlaceFilter(list, name, mInsertBefore, mInsertAfter)) {
    log::Notice(Site(__LINE__), L"Driver filter '{}' is already present in the registry.", name);
    return 0;
  }
  if (!WriteList(key, value, list)) {
    const DWORD error = GetLastError();
    log::Error(Site(__LINE__), L"Unable to update drivers filters. Error code: {}", GetSystemErrorText(error));
    return static_cast<std::int32_t>(error);
  }
  log::Info(Site(__LINE__), L"Driver '{}' registered as a driver filter '{}\\{}'.", name, key, std::wstring(value));
  return 0;
}

void ActionUnregisterDriverFilter::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "class-guid", mClassGuid);
  action_xml::ChildText(element, "filter-type", mFilterType);
  action_xml::ChildText(element, "driver-name", mDriverName);
}

void ActionUnregisterDriverFilter::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  for (const auto& [name, text] : {std::pair{"class-guid", &mClassGuid}, std::pair{"filter-type", &mFilterType},
                                   std::pair{"driver-name", &mDriverName}}) {
    if (!text->empty()) action_xml::AppendChild(element, name, *text);
  }
  SaveCommon(element);
}

std::wstring ActionUnregisterDriverFilter::GetDescription(ActionContext& context) {
  return FormatDescription(kUnregisteringFilter, context.mLanguage, Expand(context, mDriverName));
}

bool ActionUnregisterDriverFilter::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionUnregisterDriverFilter*>(other.get());
  return that && platform::iequals(mDriverName, that->mDriverName) &&
         platform::iequals(mFilterType, that->mFilterType) && platform::iequals(mClassGuid, that->mClassGuid);
}

std::int32_t ActionUnregisterDriverFilter::Execute(ActionContext& context) {
  const std::wstring name = Expand(context, mDriverName);
  log::Info(Site(__LINE__), L"Executing 'UnregisterDriverFilter', name '{}'", name);
  const std::wstring key = ClassKey(mClassGuid);
  const wchar_t* value = FilterTypeMapping(mFilterType);
  std::vector<std::wstring> list;
  if (!registry::get_multi_string(HKEY_LOCAL_MACHINE, key.c_str(), value, list)) {
    const DWORD error = GetLastError();
    log::Warning(Site(__LINE__), L"Unable to read the registry value '{}[{}]'. Error code: {}", key,
                 std::wstring(value), GetSystemErrorText(error));
    return static_cast<std::int32_t>(error);
  }
  const auto found = std::find(list.begin(), list.end(), name);
  if (found == list.end()) {
    log::Notice(Site(__LINE__), L"Driver '{}' was not found in the filter list.", name);
    return 0;
  }
  list.erase(found);
  // An empty entry would end the list early for its readers: the entries after it would be lost.
  std::erase_if(list, [](const std::wstring& entry) { return entry.empty(); });
  if (!WriteList(key, value, list)) {
    const DWORD error = GetLastError();
    log::Error(Site(__LINE__), L"Cannot update driver '{}' filters. Error code: {}", name, GetSystemErrorText(error));
    return static_cast<std::int32_t>(error);
  }
  return 0;
}

}  // namespace plx::repository
