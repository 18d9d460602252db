// The thread environment block's WOW64 word and thread names.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/errors.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/machine/machine.h"
#include "platform/processes/threads/threads.h"

namespace {

// One thread's name. The thread itself names itself often (a task processor's worker twice per task): it
// keeps its own slot at hand, so that only the first naming takes the table's lock.
struct name_slot {
  std::mutex lock;
  std::wstring name;
};

// Slots are never removed (a name stays readable after its thread ended), so a pointer to one stays valid.
struct name_table {
  std::mutex lock;
  std::map<DWORD, std::unique_ptr<name_slot>> names;
};

name_table& names() {
  static auto* t = new name_table;  // threads may be named while statics are destroyed
  return *t;
}

// Trivially destructible, so that a thread can still name itself while its thread-locals are destroyed.
struct own_slot {
  DWORD id;
  name_slot* slot;
};
thread_local own_slot t_own{};

// The slot of thread `id`; made when `create` says so, else null when the thread has no name.
name_slot* slot_of(DWORD id, bool create) {
  const bool own = id == GetCurrentThreadId();
  if (own && t_own.slot && t_own.id == id) return t_own.slot;
  name_slot* slot = nullptr;
  {
    std::lock_guard guard(names().lock);
    auto it = names().names.find(id);
    if (it == names().names.end()) {
      if (!create) return nullptr;
      it = names().names.emplace(id, std::make_unique<name_slot>()).first;
    }
    slot = it->second.get();
  }
  if (own) t_own = {id, slot};
  return slot;
}

}  // namespace

TEB* NtCurrentTeb() {
  static thread_local TEB teb{};
  static thread_local int marker = 0;
  teb.WOW32Reserved = plx::platform::current_machine().profile().is_wow64() ? &marker : nullptr;
  return &teb;
}

HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description) {
  const DWORD id = GetThreadId(thread);
  if (id == 0) return HRESULT_FROM_WIN32(GetLastError());
  if (!description) return E_INVALIDARG;
  name_slot* slot = slot_of(id, true);
  std::lock_guard guard(slot->lock);
  slot->name = description;
  return S_OK;
}

HRESULT WINAPI GetThreadDescription(HANDLE thread, PWSTR* description) {
  if (!description) return E_INVALIDARG;
  *description = nullptr;
  const DWORD id = GetThreadId(thread);
  if (id == 0) return HRESULT_FROM_WIN32(GetLastError());
  PWSTR text = nullptr;
  const auto copy = [&](const std::wstring& name) {
    text = static_cast<PWSTR>(LocalAlloc(0, (name.size() + 1) * sizeof(wchar_t)));
    if (text) std::memcpy(text, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  };
  if (name_slot* slot = slot_of(id, false)) {
    std::lock_guard guard(slot->lock);
    copy(slot->name);
  } else {
    copy(std::wstring());
  }
  if (!text) return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
  *description = text;
  return S_OK;
}
