// The thread environment block's WOW64 word and thread names.
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/errors.h"
#include "platform/known_folders.h"
#include "platform/machine.h"
#include "platform/threads.h"

namespace {

// Keeps thread names in one table for the process, keyed by thread id and guarded by its own lock,
// and gives each thread its own TEB. Both description functions first turn the handle into an id,
// so different handles to one thread reach the same name.
struct name_table {
  std::mutex lock;
  std::map<DWORD, std::wstring> names;
};

name_table& names() {
  static auto* t = new name_table;  // threads may be named while statics are destroyed
  return *t;
}

}  // namespace

TEB* NtCurrentTeb() {
  static thread_local TEB teb{};
  static thread_local int marker = 0;
  // Set again on every call, so the word follows the profile of the machine that is current then.
  // marker only lends a non-null address.
  teb.WOW32Reserved = plx::platform::current_machine().profile().is_wow64() ? &marker : nullptr;
  return &teb;
}

HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description) {
  const DWORD id = GetThreadId(thread);
  if (id == 0) return HRESULT_FROM_WIN32(GetLastError());
  if (!description) return E_INVALIDARG;
  std::lock_guard guard(names().lock);
  names().names[id] = description;
  return S_OK;
}

HRESULT WINAPI GetThreadDescription(HANDLE thread, PWSTR* description) {
  if (!description) return E_INVALIDARG;
  *description = nullptr;
  const DWORD id = GetThreadId(thread);
  if (id == 0) return HRESULT_FROM_WIN32(GetLastError());
  // The name is copied out under the lock, so the allocation below does not hold up other threads.
  std::wstring name;
  {
    std::lock_guard guard(names().lock);
    const auto it = names().names.find(id);
    if (it != names().names.end()) name = it->second;
  }
  auto* text = static_cast<PWSTR>(LocalAlloc(0, (name.size() + 1) * sizeof(wchar_t)));
  if (!text) return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
  std::memcpy(text, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  *description = text;
  return S_OK;
}
