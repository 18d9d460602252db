// The table of created windows. Handles are 0x00400008 + 16·n: described windows' handles are multiples of 16,
// so the two never meet, and n only grows, so a destroyed window's handle never names another.
#include "platform/gui/detail/window_table.h"

#include <map>
#include <mutex>

#include <algorithm>

#include "platform/gui/detail/message_queues.h"
#include "platform/gui/detail/window_desktop_link.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"

namespace plx::platform::detail {

namespace {

constexpr std::uintptr_t k_first_created = 0x00400008;
constexpr std::uintptr_t k_created_step = 0x10;

struct window_table {
  std::mutex lock;
  std::map<std::uintptr_t, created_window> windows;  // by handle value: creation order
  std::uintptr_t next = k_first_created;
};

window_table& table() {
  static auto* t = new window_table;  // threads may end during static destruction
  return *t;
}

std::uintptr_t key(HWND handle) { return reinterpret_cast<std::uintptr_t>(handle); }

// A new machine starts without this process's windows; their procedures are not called.
const bool k_registered = [] {
  register_detach_hook([] {
    // Their drawing surfaces go with GDI's own detach.
    std::map<std::uintptr_t, created_window> dropped;
    window_table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    dropped.swap(t.windows);
  });
  return true;
}();

}  // namespace

bool is_empty_rect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

HWND insert_window(created_window w) {
  (void)k_registered;
  window_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  w.handle = reinterpret_cast<HWND>(t.next);
  t.next += k_created_step;
  const HWND handle = w.handle;
  t.windows.emplace(key(handle), std::move(w));
  return handle;
}

std::optional<created_window> find_created_window(HWND handle) {
  window_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.windows.find(key(handle));
  if (it == t.windows.end()) return std::nullopt;
  return it->second;
}

bool change_window(HWND handle, const std::function<void(created_window&)>& change) {
  window_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.windows.find(key(handle));
  if (it == t.windows.end()) return false;
  change(it->second);
  return true;
}

void erase_window(HWND handle) {
  window_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  t.windows.erase(key(handle));
}

std::vector<HWND> windows_on_desktop(std::uint64_t desktop) {
  std::vector<HWND> out;
  window_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto it = t.windows.rbegin(); it != t.windows.rend(); ++it) {
    if (it->second.desktop == desktop) out.push_back(it->second.handle);
  }
  return out;
}

std::vector<HWND> windows_of_thread(DWORD thread) {
  std::vector<HWND> out;
  window_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  for (const auto& [handle, w] : t.windows) {
    if (w.thread == thread) out.push_back(w.handle);
  }
  return out;
}

bool class_has_windows(HINSTANCE class_instance, ATOM atom) {
  window_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  for (const auto& [handle, w] : t.windows) {
    if (w.class_instance == class_instance && w.atom == atom) return true;
  }
  return false;
}

HWND window_to_paint(DWORD thread, HWND filter) {
  window_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  for (const auto& [handle, w] : t.windows) {
    if (w.thread != thread || w.destroying || !(w.style & WS_VISIBLE) || is_empty_rect(w.update)) continue;
    if (!filter || filter == w.handle) return w.handle;
  }
  return nullptr;
}

bool invalidate_window(HWND handle, const RECT* rect, bool erase) {
  DWORD owner = 0;
  const bool found = change_window(handle, [&](created_window& w) {
    owner = w.thread;
    const RECT all{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top};
    const RECT add = rect ? RECT{std::max(rect->left, all.left), std::max(rect->top, all.top),
                                 std::min(rect->right, all.right), std::min(rect->bottom, all.bottom)}
                          : all;
    if (is_empty_rect(add)) return;
    const RECT before = w.update;
    UnionRect(&w.update, &before, &add);
    w.erase = w.erase || erase;
  });
  if (found) wake_thread(owner, QS_PAINT);
  return found;
}

void set_not_created_error(HWND handle) {
  SetLastError(IsWindow(handle) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
}

bool names_other_window(HWND handle) {
  if (IsWindow(handle)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

LRESULT call_window_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC procedure = nullptr;
  {
    window_table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.windows.find(key(handle));
    if (it == t.windows.end()) return 0;
    procedure = it->second.procedure;
  }
  return procedure ? procedure(handle, message, wparam, lparam) : 0;
}

bool thread_owns_windows(DWORD thread_id) { return !windows_of_thread(thread_id).empty(); }

}  // namespace plx::platform::detail
