#include "products/lumic/volatile_state.h"

#include <type_traits>
#include <variant>
#include <vector>

#include "base/log/front_end.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "system/registry/key.h"
#include "system/registry/registry_functions.h"
#include "system/registry/value_queries.h"

namespace plx::lumic {

namespace {

log::LogSite site(int line) { return log::LogSite("lumic_fwk", "7E2A91C4", line); }

registry::key_path machine_key(const std::wstring& path, DWORD options = 0) {
  registry::key_path described(HKEY_LOCAL_MACHINE, path);
  described.options = options;
  return described;
}

// Writes one listed value back with its type; REG_NONE is not restored.
void write_back(const registry::key_vessel& key, const std::wstring& name, const registry::value_variant& value) {
  std::visit(
      [&](const auto& data) {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, DWORD>) {
          key.write_dword(name.c_str(), data);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          key.write_qword(name.c_str(), data);
        } else if constexpr (std::is_same_v<T, std::wstring>) {
          key.write_string(name.c_str(), data);
        } else if constexpr (std::is_same_v<T, registry::expand_string>) {
          key.write_value(name.c_str(), data.text.c_str(), DWORD((data.text.size() + 1) * sizeof(wchar_t)),
                          REG_EXPAND_SZ);
        } else if constexpr (std::is_same_v<T, std::vector<std::wstring>>) {
          std::wstring joined;
          for (const std::wstring& one : data) joined.append(one).push_back(L'\0');
          joined.push_back(L'\0');
          key.write_value(name.c_str(), joined.data(), DWORD(joined.size() * sizeof(wchar_t)), REG_MULTI_SZ);
        } else if constexpr (std::is_same_v<T, std::vector<BYTE>>) {
          key.write_binary(name.c_str(), data.data(), DWORD(data.size()));
        }
      },
      value);
}

void recreate(const std::wstring& root, const registry::value_tree& tree) {
  for (const auto& [relative, values] : tree) {
    const std::wstring path = root + relative;
    const registry::key_vessel key(machine_key(path, REG_OPTION_VOLATILE));
    if (values.empty()) {
      try {
        RegCloseKey(key.create());
      } catch (const registry::exceptions::registry_error& e) {
        log::Warning(site(58), L"Could not create the key '{}', error {}", path, e.code());
      }
      continue;
    }
    for (const auto& [name, value] : values) {
      try {
        write_back(key, name, value);
      } catch (const registry::exceptions::registry_error& e) {
        log::Warning(site(66), L"Could not restore the value {} in key '{}', error {}", name, path, e.code());
      }
    }
  }
}

}  // namespace

bool is_volatile_flag_set(const std::wstring& name, const std::wstring& value_name) {
  DWORD value = 0;
  const std::wstring path = std::wstring(kVolatileRoot) + name;
  const bool set = registry::get_dword(HKEY_LOCAL_MACHINE, path.c_str(),
                                       value_name.empty() ? nullptr : value_name.c_str(), value) &&
                   value == 1;
  // A root that lost its volatility would keep this state across a restart: the reader that notices mends it.
  ensure_volatile_root();
  return set;
}

std::optional<bool> is_key_volatile(const std::wstring& path) {
  try {
    const bool is_volatile = registry::key_vessel(machine_key(path)).is_volatile();
    if (is_volatile) {
      log::Debug(site(85), L"Key:{} is volatile", path);
    } else {
      log::Debug(site(87), L"Key:{} is not volatile", path);
    }
    return is_volatile;
  } catch (const registry::exceptions::registry_error& e) {
    if (e.code() != ERROR_FILE_NOT_FOUND && e.code() != ERROR_PATH_NOT_FOUND) {
      log::Warning(site(92), L"Failed to open key ({}) err:{}", path, e.code());
    }
    return std::nullopt;
  }
}

void ensure_volatile_root() {
  const std::wstring root = kVolatileRoot;
  const std::optional<bool> is_volatile = is_key_volatile(root);
  if (!is_volatile || *is_volatile) return;
  log::Error(site(102), L"Key '{}' is non-volatile, re-creating it as volatile!", root);
  registry::value_tree tree;
  try {
    tree = registry::read_tree(machine_key(root));
  } catch (const std::exception&) {
    log::Warning(site(107), L"Could not list all values in all subkeys in '{}'", root);
    return;
  }
  try {
    registry::key_vessel(machine_key(root)).remove();
  } catch (const std::exception&) {
    log::Warning(site(113), L"Could not delete non-volatile lumic key '{}'", root);
    return;
  }
  recreate(root, tree);
}

}  // namespace plx::lumic
