#include "script/actions/registry/registry_mapping.h"

#include <cstdint>
#include <utility>

#include "framework/exceptions/exceptions.h"

namespace plx::repository {

namespace {

// Predefined keys that the machine does not hold; a key below them fails to open.
HKEY Predefined(std::uint32_t value) { return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(value))); }

const std::pair<HKEY, const wchar_t*> kRoots[] = {
    {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, L"HKEY_USERS"},
    {Predefined(0x80000004), L"HKEY_PERFORMANCE_DATA"},
    {Predefined(0x80000050), L"HKEY_PERFORMANCE_TEXT"},
    {Predefined(0x80000060), L"HKEY_PERFORMANCE_NLSTEXT"},
    {HKEY_CURRENT_CONFIG, L"HKEY_CURRENT_CONFIG"},
    {Predefined(0x80000006), L"HKEY_DYN_DATA"},
    {Predefined(0x80000007), L"HKEY_CURRENT_USER_LOCAL_SETTINGS"},
};

const std::pair<REGSAM, const wchar_t*> kViews[] = {
    {0, L"Native"},
    {KEY_WOW64_32KEY, L"Wow32"},
    {KEY_WOW64_64KEY, L"Wow64"},
};

}  // namespace

HKEY RootMapping(const std::wstring& text) {
  for (const auto& [root, name] : kRoots) {
    if (text == name) return root;
  }
  throw exceptions::error(exceptions::error_formatted, ERROR_FILE_NOT_FOUND, L"RootMapping: unknown string '{}'!", text);
}

REGSAM WowMapping(const std::wstring& text) {
  for (const auto& [view, name] : kViews) {
    if (text == name) return view;
  }
  throw exceptions::error(exceptions::error_formatted, ERROR_FILE_NOT_FOUND, L"WowMapping: unknown string '{}'!", text);
}

REGSAM TargetView(const std::wstring& text) { return text.empty() ? 0 : WowMapping(text); }

}  // namespace plx::repository
