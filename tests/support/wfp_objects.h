// Filtering-platform objects seeded on a test machine where the machine keeps them (see platform/network/firewall/network_wfp.h).
#pragma once

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"

namespace plx::testing {

struct wfp_object {
  std::wstring kind;  // "Provider", "SubLayer", "Callout" or "Filter"
  std::wstring key, name, provider, layer;
};

inline std::wstring wfp_path(const std::wstring& kind) {
  return L"SYSTEM\\CurrentControlSet\\Services\\BFE\\Parameters\\Policy\\Persistent\\" + kind;
}

inline void seed_wfp(const wfp_object& o) {
  const std::wstring path = wfp_path(o.kind) + L"\\" + o.key;
  const auto set = [&](const wchar_t* name, const std::wstring& value) {
    if (value.empty()) return;
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  };
  set(L"Name", o.name);
  set(L"Provider", o.provider);
  set(L"Layer", o.layer);
}

// The keys of the stored objects of a kind.
inline std::vector<std::wstring> wfp_keys(const std::wstring& kind) {
  std::vector<std::wstring> out;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wfp_path(kind).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[64];
    DWORD chars = 64;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back(name);
  }
  RegCloseKey(key);
  return out;
}

}  // namespace plx::testing
