#include "framework/settings/src/property/operations/task_properties.h"

#include <algorithm>
#include <cwchar>

#include <fmt/xchar.h>

#include "framework/settings/src/property/operations/guarded_call.h"
#include "framework/settings/src/property/operations/narrowing.h"
#include "framework/settings/src/property/settings_module.h"
#include "platform/modules/resources.h"

namespace plx::settings {

namespace {

constexpr const char* k_getting = "Error getting task property";
constexpr const char* k_setting = "Error setting task property";
constexpr std::wstring_view k_wildcard = L"***TaskGUID***";

PropertyPath for_task(PropertyPath path, const wchar_t* task_guid) {
  if (path.Section() != k_wildcard) throw exceptions::property_error(87, "Task wildcard not found in property path");
  path.SetSection(task_guid);
  return path;
}

bool is_resource_key(const PropertyPath& path) { return path.Key() == L"Label" || path.Key() == L"Comment"; }

std::wstring resource_string(HMODULE resources, UINT id) {
  LPWSTR text = nullptr;
  const int length = LoadStringW(resources, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) return {};
  return std::wstring(text, static_cast<std::size_t>(length));
}

}  // namespace

std::int32_t TaskProperties::GetString(HMODULE resources, const wchar_t* task_guid, const wchar_t* path,
                                       std::wstring* value) {
  return GuardedCall(k_getting, [&]() -> std::int32_t {
    require(task_guid);
    require(path);
    require(value);
    const PropertyPath parsed = DoradPropertyPath(path);
    std::int32_t result = 3;
    if (module_.GetDefaults().TryGetDefaultString(parsed, *value)) {
      const std::int32_t read = module_.Dispatcher().GetPropertyOrDefault(for_task(parsed, task_guid), *value);
      result = read == 3 ? 0 : read;
    }
    if (resources && is_resource_key(parsed) && value->starts_with(L"*@")) {
      const int id = static_cast<int>(std::wcstol(value->c_str() + 2, nullptr, 10));
      *value = resource_string(resources, static_cast<UINT>(id));
    }
    return result;
  });
}

std::int32_t TaskProperties::GetStringToBuffer(HMODULE resources, const wchar_t* task_guid, const wchar_t* path,
                                               wchar_t* buffer, std::size_t size) {
  return GuardedCall(k_getting, [&]() -> std::int32_t {
    if (!buffer || size == 0) throw exceptions::property_error(87, "Invalid buffer");
    std::wstring text;
    const std::int32_t result = GetString(resources, task_guid, path, &text);
    CopyToBuffer(text, buffer, size);
    return result;
  });
}

std::int32_t TaskProperties::GetInt32(HMODULE, const wchar_t* task_guid, const wchar_t* path, std::int32_t* value) {
  return GuardedCall(k_getting, [&]() -> std::int32_t {
    require(value);
    require(task_guid);
    require(path);
    const PropertyPath parsed = DoradPropertyPath(path);
    std::int64_t number = 0;
    std::int32_t result = 3;
    if (module_.GetDefaults().TryGetDefaultInt64(parsed, number)) {
      const std::int32_t read = module_.Dispatcher().GetPropertyOrDefault(for_task(parsed, task_guid), number);
      result = read == 3 ? 0 : read;
    }
    *value = NarrowOrThrow<std::int32_t>(number);
    return result;
  });
}

std::int32_t TaskProperties::SetString(HMODULE resources, const wchar_t* task_guid, const wchar_t* path,
                                       const wchar_t* value) {
  return GuardedCall(k_setting, [&]() -> std::int32_t {
    if (!task_guid || !path || !value) return 87;
    const PropertyPath parsed = DoradPropertyPath(path);
    std::wstring text = value;
    if (resources && is_resource_key(parsed)) {
      for (UINT id = 1000;; ++id) {
        LPWSTR found = nullptr;
        const int length = LoadStringW(resources, id, reinterpret_cast<LPWSTR>(&found), 0);
        if (length <= 0 || !found) break;
        if (std::wstring_view(found, static_cast<std::size_t>(length)) == value) {
          text = fmt::format(L"*@{}", id);
          break;
        }
      }
    }
    return module_.Dispatcher().WriteProperty(for_task(parsed, task_guid), text);
  });
}

std::int32_t TaskProperties::SetInt32(HMODULE, const wchar_t* task_guid, const wchar_t* path, std::int32_t value) {
  return GuardedCall(k_setting, [&]() -> std::int32_t {
    require(task_guid);
    require(path);
    return module_.Dispatcher().WriteProperty(for_task(DoradPropertyPath(path), task_guid), value);
  });
}

}  // namespace plx::settings
