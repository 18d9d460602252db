#include "system/registry/value_queries.h"

#include <algorithm>
#include <cstring>

#include "platform/base/errors.h"

namespace plx::registry {
namespace {

constexpr int max_attempts = 5;

// Runs `attempt` again while a value disappears between its enumeration and its query; the fifth
// disappearance is passed on.
template <class Attempt>
auto retry_vanished(Attempt&& attempt) {
  for (int tries = 1;; ++tries) {
    try {
      return attempt();
    } catch (const exceptions::key_not_exists&) {
      if (tries == max_attempts) throw;
    }
  }
}

bool has_alternative(DWORD type) {
  switch (type) {
    case REG_NONE:
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_BINARY:
    case REG_DWORD:
    case REG_MULTI_SZ:
    case REG_QWORD: return true;
    default: return false;
  }
}

multiple_values query_values(HKEY handle, const std::vector<value_name_entry>& names) {
  return query_multiple_values(handle, make_value_list(names), false);
}

std::wstring text_of(const value_entW& record) {
  std::wstring text(record.ve_valuelen / sizeof(wchar_t), L'\0');  // a partial last character is dropped
  if (!text.empty()) std::memcpy(text.data(), reinterpret_cast<const void*>(record.ve_valueptr),
                                 text.size() * sizeof(wchar_t));
  return text;
}

template <class T>
T fixed_of(const value_entW& record) {
  // A record shorter than the type reads as zero-filled rather than past its data.
  T value{};
  std::memcpy(&value, reinterpret_cast<const void*>(record.ve_valueptr), std::min<std::size_t>(sizeof(T), record.ve_valuelen));
  return value;
}

}  // namespace

std::vector<value_entW> make_value_list(const std::vector<value_name_entry>& entries) {
  std::vector<value_entW> values;
  values.reserve(entries.size());
  for (const value_name_entry& entry : entries) {
    values.push_back(value_entW{const_cast<LPWSTR>(entry.name.c_str()), 0, 0, 0});
  }
  return values;
}

multiple_values query_multiple_values(HKEY handle, std::vector<value_entW> values, bool close) {
  multiple_values result;
  result.buffer.assign(4096, 0);
  DWORD size = static_cast<DWORD>(result.buffer.size());
  LONG code = ERROR_MORE_DATA;
  for (;;) {
    code = RegQueryMultipleValuesW(handle, values.data(), static_cast<DWORD>(values.size()),
                                   reinterpret_cast<LPWSTR>(result.buffer.data()), &size);
    if (code != ERROR_MORE_DATA) break;
    result.buffer.assign(size, 0);
  }
  if (close) close_key_noexcept(handle);
  throw_on_error(code, error_context{L"Cannot query multiple values", nullptr, {}});
  result.values = std::move(values);
  return result;
}

std::vector<std::wstring> parse_multi_string(const wchar_t* chars, std::size_t count) {
  std::vector<std::wstring> strings;
  if (count == 0) return strings;
  const std::wstring_view text(chars, count - 1);  // the last character ends the list
  std::size_t nuls = 0;
  for (std::size_t i = 0; i < count; ++i) nuls += chars[i] == L'\0';
  if (nuls <= 1) return strings;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(L'\0', start), text.size());
    strings.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return strings;
}

namespace valent {

value_list parse(const std::vector<value_entW>& values) {
  value_list result;
  result.reserve(values.size());
  for (const value_entW& record : values) {
    std::wstring name = record.ve_valuename ? record.ve_valuename : L"";
    switch (record.ve_type) {
      case REG_SZ:
      case REG_EXPAND_SZ: {
        std::wstring text = text_of(record);
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        if (record.ve_type == REG_SZ) {
          result.emplace_back(std::move(name), std::move(text));
        } else {
          result.emplace_back(std::move(name), expand_string{std::move(text)});
        }
        break;
      }
      case REG_BINARY: {
        const auto* data = reinterpret_cast<const BYTE*>(record.ve_valueptr);
        result.emplace_back(std::move(name), std::vector<BYTE>(data, data + record.ve_valuelen));
        break;
      }
      case REG_DWORD: result.emplace_back(std::move(name), fixed_of<DWORD>(record)); break;
      case REG_QWORD: result.emplace_back(std::move(name), fixed_of<std::uint64_t>(record)); break;
      case REG_MULTI_SZ: {
        const std::wstring text = text_of(record);
        result.emplace_back(std::move(name), parse_multi_string(text.data(), text.size()));
        break;
      }
      case REG_NONE: result.emplace_back(std::move(name), none{}); break;
      default: break;
    }
  }
  return result;
}

}  // namespace valent

value_list read_all_values(HKEY handle) {
  return retry_vanished([&] {
    std::vector<value_name_entry> names = key_vessel(handle, false).enum_value_names();
    std::erase_if(names, [](const value_name_entry& entry) { return !has_alternative(entry.type); });
    return valent::parse(query_values(handle, names).values);
  });
}

void walk_all_values_custom(const key_vessel& vessel, const raw_value_visitor& visitor) {
  const key<> handle = vessel.open(KEY_QUERY_VALUE);
  retry_vanished([&] {
    const std::vector<value_name_entry> names = key_vessel(handle.get(), false).enum_value_names();
    const multiple_values result = query_values(handle.get(), names);
    bool more = true;
    for (std::size_t i = 0; i < result.values.size() && more; ++i) {
      const value_entW& record = result.values[i];
      visitor(names[i].name,
              raw_value_view{record.ve_type, reinterpret_cast<const BYTE*>(record.ve_valueptr), record.ve_valuelen},
              more);
    }
    return 0;
  });
}

LONG query_raw_value(HKEY handle, const wchar_t* value_name,
                     const std::function<LONG(const raw_value_view&)>& visitor) {
  BYTE first[128];
  DWORD type = REG_NONE;
  DWORD size = sizeof(first);
  LONG code = RegQueryValueExW(handle, value_name, nullptr, &type, first, &size);
  if (code == ERROR_SUCCESS) return visitor(raw_value_view{type, first, size});
  if (code != ERROR_MORE_DATA) return code;
  if (size == 0) return visitor(raw_value_view{type, nullptr, 0});
  std::vector<BYTE> data;
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    data.resize(size);
    code = RegQueryValueExW(handle, value_name, nullptr, &type, data.data(), &size);
    if (code == ERROR_SUCCESS) return visitor(raw_value_view{type, data.data(), size});
    if (code != ERROR_MORE_DATA) return code;
  }
  return code;
}

value_tree read_tree(const key_path& path, const std::wstring& prefix) {
  value_tree tree;
  const key_vessel parent(path);
  for (const std::wstring& name : parent.enum_subkeys()) {
    key_path child = path;
    child.path = path.path.empty() ? name : path.path + L"\\" + name;
    value_tree below = read_tree(child, prefix.empty() ? name : prefix + L"\\" + name);
    tree.merge(below);  // entries already present stay
  }
  const key<> handle = parent.open(KEY_QUERY_VALUE);
  tree.insert_or_assign(prefix, read_all_values(handle.get()));
  return tree;
}

}  // namespace plx::registry
