#include "telemetry/stats/z4/z4_registry_json.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "platform/base/wide.h"
#include "platform/registry/registry.h"
#include "platform/windows.h"
#include "telemetry/installer/statistics_keys.h"

namespace plx::stats {

namespace {

REGSAM ViewFlags(Z4View view) {
  switch (view) {
    case Z4View::force64:
      return KEY_WOW64_64KEY;
    case Z4View::force32:
      return KEY_WOW64_32KEY;
    default:
      return 0;
  }
}

const char* ViewName(Z4View view) {
  switch (view) {
    case Z4View::force64:
      return "Force64Bit";
    case Z4View::force32:
      return "Force32Bit";
    default:
      return "Native";
  }
}

class KeyHandle {
 public:
  KeyHandle(const std::wstring& path, Z4View view) {
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | ViewFlags(view), &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  ~KeyHandle() {
    if (key_) RegCloseKey(key_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Wide text of a value's bytes up to its first terminator (the bytes may lack one).
std::wstring WideText(const std::vector<std::uint8_t>& data, std::size_t offset = 0) {
  std::wstring text;
  for (std::size_t at = offset; at + sizeof(wchar_t) <= data.size(); at += sizeof(wchar_t)) {
    wchar_t c;
    std::memcpy(&c, data.data() + at, sizeof c);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

std::wstring Expanded(const std::wstring& text) {
  const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (needed == 0) return text;
  std::wstring out(needed, L'\0');
  const DWORD written = ExpandEnvironmentStringsW(text.c_str(), out.data(), needed);
  if (written == 0 || written > needed) return text;
  out.resize(written - 1);
  return out;
}

std::optional<Json::Value> ValueJson(DWORD type, const std::vector<std::uint8_t>& data) {
  switch (type) {
    case REG_SZ:
      return Json::Value(platform::to_utf8(WideText(data)));
    case REG_EXPAND_SZ:
      return Json::Value(platform::to_utf8(Expanded(WideText(data))));
    case REG_DWORD: {
      if (data.size() < sizeof(std::uint32_t)) return std::nullopt;
      std::uint32_t value;
      std::memcpy(&value, data.data(), sizeof value);
      return Json::Value(Json::UInt(value));
    }
    case REG_QWORD: {
      if (data.size() < sizeof(std::uint64_t)) return std::nullopt;
      std::uint64_t value;
      std::memcpy(&value, data.data(), sizeof value);
      return Json::Value(Json::UInt64(value));
    }
    case REG_MULTI_SZ: {
      Json::Value strings(Json::arrayValue);
      for (std::size_t at = 0; at + sizeof(wchar_t) <= data.size();) {
        const std::wstring item = WideText(data, at);
        if (item.empty()) break;
        strings.append(platform::to_utf8(item));
        at += (item.size() + 1) * sizeof(wchar_t);
      }
      return strings;
    }
    case REG_BINARY: {
      std::string hex;
      for (const std::uint8_t byte : data) hex += fmt::format("{:02x}", byte);
      return Json::Value(hex);
    }
    default:
      return std::nullopt;
  }
}

void AddValues(HKEY key, Json::Value& object) {
  DWORD count = 0, longest_name = 0, longest_data = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest_name,
                       &longest_data, nullptr, nullptr) != ERROR_SUCCESS) {
    return;
  }
  Json::Value values(Json::objectValue);
  for (DWORD index = 0; index < count; ++index) {
    std::vector<wchar_t> name(longest_name + 1);
    std::vector<std::uint8_t> data(longest_data);
    DWORD name_chars = static_cast<DWORD>(name.size()), type = 0, size = static_cast<DWORD>(data.size());
    if (RegEnumValueW(key, index, name.data(), &name_chars, nullptr, &type, data.empty() ? nullptr : data.data(),
                      &size) != ERROR_SUCCESS) {
      continue;  // changed or unreadable: left out
    }
    if (name_chars == 0) continue;  // the default value
    data.resize(size);
    if (auto value = ValueJson(type, data)) {
      values[StatisticsKeyOf(platform::to_utf8(std::wstring(name.data(), name_chars)))] = std::move(*value);
    }
  }
  if (!values.empty()) object["values"] = std::move(values);
}

std::vector<std::wstring> Subkeys(HKEY key) {
  std::vector<std::wstring> names;
  DWORD count = 0, longest = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS) {
    return names;
  }
  for (DWORD index = 0; index < count; ++index) {
    std::vector<wchar_t> name(longest + 1);
    DWORD chars = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key, index, name.data(), &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      names.emplace_back(name.data(), chars);
    }
  }
  return names;
}

}  // namespace

bool RegistryTreeToJson(const std::wstring& path, Z4View view, Json::Value& output) {
  bool first = true;
  // Keys still to visit, the next one last: popping visits a key before the keys below it, in listing order.
  std::vector<std::wstring> pending{path};
  while (!pending.empty()) {
    const std::wstring current = std::move(pending.back());
    pending.pop_back();
    const KeyHandle key(current, view);
    if (!key.get()) {
      if (first) return false;
      continue;  // removed while the walk went on
    }
    first = false;
    Json::Value object(Json::objectValue);
    object["root"] = "HKEY_LOCAL_MACHINE";
    object["key"] = platform::to_utf8(current);
    object["wow"] = ViewName(view);
    AddValues(key.get(), object);
    output.append(std::move(object));
    const std::vector<std::wstring> names = Subkeys(key.get());
    for (auto name = names.rbegin(); name != names.rend(); ++name) pending.push_back(current + L"\\" + *name);
  }
  return true;
}

}  // namespace plx::stats
