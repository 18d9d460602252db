/*
 * Keeps the process's Windows environment in one locked store and serves the Win32 calls from it.
 * The block is loaded on first use, from the encoded variable in the host environment when there
 * is one, else from the attached machine's profile. Calls that need the whole block work on a
 * copy, so the lock is not held while they build their result. Detaching the machine empties the
 * store of a process without the encoded variable, and the next use loads it again.
 */
#include "platform/machine/environment/environment.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "platform/processes/detail/process_environment.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"

namespace plx::platform::detail {

namespace {

struct store {
  std::mutex lock;
  bool loaded = false;
  environment_list env;
};

// Allocated once and never destroyed, so the store can still be used while the process exits.
store& the_store() {
  static auto* s = new store;
  return *s;
}

// The caller holds the store's lock, which keeps two first users from loading at the same time.
void load_locked(store& s) {
  if (s.loaded) return;
  if (const char* encoded = std::getenv(k_environment_variable)) {
    s.env = decode_environment(encoded);
  } else {
    s.env = profile_environment(current_machine());
  }
  s.loaded = true;
}

// A root process takes its environment from the machine it is attached to, so a new machine means a new
// environment; a created process keeps what its creator gave it.
const bool k_registered = [] {
  register_detach_hook([] {
    if (std::getenv(k_environment_variable)) return;
    store& s = the_store();
    std::lock_guard<std::mutex> g(s.lock);
    // Only marks the block as not loaded. The next use fills it, from the machine attached by
    // then.
    s.loaded = false;
    s.env.clear();
  });
  return true;
}();

}  // namespace

environment_list current_environment() {
  (void)k_registered;
  store& s = the_store();
  std::lock_guard<std::mutex> g(s.lock);
  load_locked(s);
  return s.env;
}

std::optional<std::wstring> environment_value(std::wstring_view name) {
  store& s = the_store();
  std::lock_guard<std::mutex> g(s.lock);
  load_locked(s);
  if (auto at = find_variable(s.env, name)) return s.env[*at].second;
  return std::nullopt;
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto value = environment_value(name);
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const std::size_t length = value->size();
  // For the 7 characters of "C:\Temp" a size of 8 copies and returns 7, while a size of 7 copies
  // nothing and returns 8. A result below `size` thus means that the value was copied.
  if (!buffer || size < length + 1) return static_cast<DWORD>(length + 1);
  std::wmemcpy(buffer, value->c_str(), length + 1);
  // An empty value returns 0 just as a failure does; the cleared error tells the two apart.
  if (length == 0) SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(length);
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  // The search starts at the second character, so "=C:" is accepted and "A=B" refused. The test
  // for an empty name comes first, so name + 1 stays inside the string.
  if (!name || !*name || std::wcschr(name + 1, L'=')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  (void)current_environment();  // loads the block before the first change
  store& s = the_store();
  std::lock_guard<std::mutex> g(s.lock);
  if (value) {
    // An empty text sets an empty value; only a null one removes the variable, and removing one
    // that is not there succeeds as well.
    set_variable(s.env, name, value);
  } else if (auto at = find_variable(s.env, name)) {
    s.env.erase(s.env.begin() + static_cast<std::ptrdiff_t>(*at));
  }
  return TRUE;
}

LPWSTR WINAPI GetEnvironmentStringsW() {
  const environment_list env = current_environment();
  std::wstring block;
  for (const auto& [name, value] : env) {
    block += name;
    block.push_back(L'=');
    block += value;
    block.push_back(L'\0');
  }
  // An empty environment still gives two terminators: an empty string, then the end of the block.
  if (env.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  auto* out = new (std::nothrow) wchar_t[block.size()];
  if (!out) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::wmemcpy(out, block.data(), block.size());
  return out;
}

BOOL WINAPI FreeEnvironmentStringsW(LPWSTR block) {
  // Matches the new[] in GetEnvironmentStringsW; a null block does nothing.
  delete[] block;
  return TRUE;
}

DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring expanded = expand_variables(source, current_environment());
  const std::size_t needed = expanded.size() + 1;
  if (!destination || size < needed) {
    SetLastError(ERROR_MORE_DATA);
    return static_cast<DWORD>(needed);
  }
  std::wmemcpy(destination, expanded.c_str(), needed);
  // Unlike GetEnvironmentVariableW, the count includes the terminator on success too: a result of
  // 5 characters returns 6.
  return static_cast<DWORD>(needed);
}
