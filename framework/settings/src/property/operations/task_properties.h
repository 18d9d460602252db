// Task properties: the product declares each property of a scheduled task once, with a default, under a
// path whose section is the wildcard "***TaskGUID***"; a caller reads or writes one task's property by
// giving that path and the task's GUID. "Label" and "Comment" may hold "*@<id>", a reference to string
// <id> of a resource module. Every operation answers a code: 0, 3 (no default declared), 87, 122, -1, or
// the code of the read or write.
//
// Threading: no state of its own; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace plx::settings {

class SettingsModule;

class ITaskProperties {
 public:
  virtual ~ITaskProperties() = default;
  virtual std::int32_t GetString(HMODULE resources, const wchar_t* task_guid, const wchar_t* path,
                                 std::wstring* value) = 0;
  virtual std::int32_t GetStringToBuffer(HMODULE resources, const wchar_t* task_guid, const wchar_t* path,
                                         wchar_t* buffer, std::size_t size) = 0;
  virtual std::int32_t GetInt32(HMODULE resources, const wchar_t* task_guid, const wchar_t* path,
                                std::int32_t* value) = 0;
  virtual std::int32_t SetString(HMODULE resources, const wchar_t* task_guid, const wchar_t* path,
                                 const wchar_t* value) = 0;
  virtual std::int32_t SetInt32(HMODULE resources, const wchar_t* task_guid, const wchar_t* path,
                                std::int32_t value) = 0;
};

class TaskProperties final : public ITaskProperties {
 public:
  explicit TaskProperties(SettingsModule& module) : module_(module) {}

  std::int32_t GetString(HMODULE resources, const wchar_t* task_guid, const wchar_t* path,
                         std::wstring* value) override;
  std::int32_t GetStringToBuffer(HMODULE resources, const wchar_t* task_guid, const wchar_t* path, wchar_t* buffer,
                                 std::size_t size) override;
  std::int32_t GetInt32(HMODULE resources, const wchar_t* task_guid, const wchar_t* path, std::int32_t* value) override;
  std::int32_t SetString(HMODULE resources, const wchar_t* task_guid, const wchar_t* path,
                         const wchar_t* value) override;
  std::int32_t SetInt32(HMODULE resources, const wchar_t* task_guid, const wchar_t* path, std::int32_t value) override;

 private:
  SettingsModule& module_;
};

}  // namespace plx::settings
