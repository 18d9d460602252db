/*
 * Turns the name a caller gives for a kernel object into the UTF-8 key that its entry is searched
 * by, so that several spellings of one object meet in one key. Both functions clear the key, peel
 * a known prefix off a view of the name, build the namespace part, and require the remainder to be
 * one non-empty component. A failure leaves the key empty, so the returned code must be read
 * before an empty key is taken for an unnamed object.
 */
#include "platform/objects/detail/object_names.h"

#include <cwchar>
#include <string_view>

#include "platform/objects/detail/kernel_region.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

DWORD qualify_object_name(LPCWSTR name, std::string& key) {
  key.clear();
  if (!name || !*name) return ERROR_SUCCESS;
  std::wstring_view rest(name);
  // The limit counts UTF-16 or wide units of the whole name, prefix included; exactly MAX_PATH of
  // them still pass.
  if (rest.size() > MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;

  std::wstring ns;
  constexpr std::wstring_view k_global = L"Global\\";
  constexpr std::wstring_view k_local = L"Local\\";
  constexpr std::wstring_view k_session = L"Session\\";
  if (rest.starts_with(k_global)) {
    ns = L"Global";
    rest.remove_prefix(k_global.size());
  } else if (rest.starts_with(k_local)) {
    ns = L"Local\\" + std::to_wstring(current_machine().profile().session_id);
    rest.remove_prefix(k_local.size());
  } else if (rest.starts_with(k_session)) {
    rest.remove_prefix(k_session.size());
    const std::size_t slash = rest.find(L'\\');
    const std::wstring_view digits = rest.substr(0, slash);
    if (slash == std::wstring_view::npos || digits.empty() ||
        digits.find_first_not_of(L"0123456789") != std::wstring_view::npos) {
      return ERROR_PATH_NOT_FOUND;
    }
    // Parsing and printing the number again drops leading zeros: "Session\007\x" becomes
    // "Local\7\x", the key that a plain "x" gets in session 7.
    ns = L"Local\\" + std::to_wstring(std::wcstoul(std::wstring(digits).c_str(), nullptr, 10));
    rest.remove_prefix(slash + 1);
  } else {
    ns = L"Local\\" + std::to_wstring(current_machine().profile().session_id);
  }
  // The name is one component of the namespace's directory: a further backslash names a missing directory.
  if (rest.empty()) return ERROR_INVALID_NAME;
  if (rest.find(L'\\') != std::wstring_view::npos) return ERROR_PATH_NOT_FOUND;

  key = to_utf8(ns) + "\\" + to_utf8(rest);
  // Counts bytes after conversion, so non-ASCII text reaches the limit with fewer characters. A
  // key of exactly k_max_name_bytes is refused because the region's name slot also holds a
  // terminating zero.
  if (key.size() >= k_max_name_bytes) {
    key.clear();
    return ERROR_FILENAME_EXCED_RANGE;
  }
  return ERROR_SUCCESS;
}

DWORD qualify_native_object_name(std::wstring_view name, std::string& key) {
  key.clear();
  if (name.empty()) return ERROR_INVALID_NAME;
  if (name[0] != L'\\') return ERROR_BAD_PATHNAME;
  std::wstring_view rest = name.substr(1);
  std::wstring ns;
  constexpr std::wstring_view k_base = L"BaseNamedObjects\\";
  constexpr std::wstring_view k_sessions = L"Sessions\\";
  if (rest.starts_with(k_base)) {
    ns = L"Global\\";
    rest.remove_prefix(k_base.size());
  } else if (rest.starts_with(k_sessions)) {
    rest.remove_prefix(k_sessions.size());
    const std::size_t slash = rest.find(L'\\');
    const std::wstring_view digits = rest.substr(0, slash);
    // The order matters: without a backslash, slash + 1 would wrap to 0, so npos is ruled out
    // before the last test uses it.
    if (slash == std::wstring_view::npos || digits.empty() ||
        digits.find_first_not_of(L"0123456789") != std::wstring_view::npos ||
        !rest.substr(slash + 1).starts_with(k_base)) {
      return ERROR_PATH_NOT_FOUND;
    }
    ns = L"Local\\" + std::to_wstring(std::wcstoul(std::wstring(digits).c_str(), nullptr, 10)) + L"\\";
    rest.remove_prefix(slash + 1 + k_base.size());
  } else {
    ns = L"\\";
  }
  if (rest.empty()) return ERROR_INVALID_NAME;
  // Other directories end here too: "\Foo\x" matches no prefix, and its rest "Foo\x" still holds a
  // backslash.
  if (rest.find(L'\\') != std::wstring_view::npos) return ERROR_PATH_NOT_FOUND;
  key = to_utf8(ns) + to_utf8(rest);
  if (key.size() >= k_max_name_bytes) {
    key.clear();
    return ERROR_FILENAME_EXCED_RANGE;
  }
  return ERROR_SUCCESS;
}

}  // namespace plx::platform::detail
