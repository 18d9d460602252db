// The table of created windows. Handles are 0x00400008 + 16·n: described windows' handles are multiples of 16,
// so the two never meet, and n only grows, so a destroyed window's handle never names another.
#include "platform/gui/detail/window_table.h"

#include <map>
#include <mutex>

#include <algorithm>

#include "platform/gui/detail/message_queues.h"
#include "platform/gui/detail/session_windows.h"
#include "platform/gui/window_objects.h"
#include "platform/gui/detail/window_desktop_link.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"

namespace plx::platform::detail {

namespace {

constexpr std::uintptr_t k_first_created = 0x00400008;
constexpr std::uintptr_t k_created_step = 0x10;

// `windows` and `z` hold the same handles whenever the lock is free. Walks over `z` look each one
// up with at(), which throws on a missing key, so both must change under one hold of the lock. The
// mutex is not recursive: code running under it must not call a function that takes it again.
struct window_table {
  std::mutex lock;
  std::map<std::uintptr_t, created_window> windows;  // by handle value: creation order
  std::vector<std::uintptr_t> z;                     // every window, topmost first
  std::uintptr_t next = k_first_created;
};

bool same_rect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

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
    // `dropped` was declared before the guard, so the records are destroyed after the lock is
    // released. `next` is left alone, which keeps old handles from being given out again.
    dropped.swap(t.windows);
    t.z.clear();
  });
  return true;
}();

bool is_topmost(const created_window& w) { return (w.ex_style & WS_EX_TOPMOST) != 0; }

// The z-order positions of `window`'s siblings in `t.z` (the lock held), `window` itself included.
std::vector<std::size_t> sibling_positions(const window_table& t, const created_window& window) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < t.z.size(); ++i) {
    const created_window& w = t.windows.at(t.z[i]);
    // Top-level windows all have a NULL parent, so the desktop tells their sibling groups apart.
    // For children the parent alone decides.
    if (w.parent == window.parent && (w.parent || w.desktop == window.desktop)) out.push_back(i);
  }
  return out;
}

// Where `w` enters at the top (or bottom) of its band among its siblings, as an index into `t.z` once `w`
// is out of it: the topmost band lies above the plain one; children have one band.
std::size_t band_edge(const window_table& t, const created_window& w, bool bottom) {
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  // With siblings [A topmost, B topmost, C plain, D plain] filling `t.z`, a plain window enters at
  // 2, or at 4 for the bottom; a topmost one enters at 0, or at 2 for the bottom. WS_EX_TOPMOST on
  // a child is ignored.
  const bool topmost = !w.parent && is_topmost(w);
  std::size_t first = none;
  std::size_t first_plain = none;
  for (std::size_t i : sibling_positions(t, w)) {
    if (t.z[i] == key(w.handle)) continue;
    if (first == none) first = i;
    if (first_plain == none && (w.parent || !is_topmost(t.windows.at(t.z[i])))) first_plain = i;
  }
  const std::size_t end = t.z.size();
  // `none` is the largest size_t, so when no such sibling was found min() yields the end of the
  // list.
  if (topmost) return bottom ? std::min(first_plain, end) : std::min(first, end);
  return bottom ? end : std::min(first_plain, end);
}

void erase_from_z(window_table& t, std::uintptr_t k) {
  t.z.erase(std::remove(t.z.begin(), t.z.end(), k), t.z.end());
}

// Lifts the windows `owner` owns (and theirs) to lie just above it.
void lift_owned(window_table& t, std::uintptr_t owner) {
  std::vector<std::uintptr_t> owned;
  // The owned windows are gathered first because the loop below reorders `t.z`, which would
  // invalidate this iteration.
  for (std::uintptr_t k : t.z) {
    if (t.windows.at(k).owner == reinterpret_cast<HWND>(owner)) owned.push_back(k);
  }
  for (std::uintptr_t k : owned) {
    erase_from_z(t, k);
    const auto at = std::find(t.z.begin(), t.z.end(), owner);
    // Each goes directly before the owner, so their mutual order survives: [owner, X, Y] becomes
    // [X, owner, Y], then [X, Y, owner]. The owner is searched for anew each time because its
    // position shifts.
    t.z.insert(at, k);
    lift_owned(t, k);
  }
}

}  // namespace

// Inverted rectangles count as empty too; invalidate_window relies on this when clipping leaves
// nothing.
bool is_empty_rect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

HWND insert_window(created_window w) {
  (void)k_registered;
  window_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  w.handle = reinterpret_cast<HWND>(t.next);
  t.next += k_created_step;
  const HWND handle = w.handle;
  // The window enters the map before `z`, so band_edge sees only its siblings there. The reference
  // stays good because map nodes do not move.
  const created_window& entered = t.windows.emplace(key(handle), std::move(w)).first->second;
  t.z.insert(t.z.begin() + static_cast<std::ptrdiff_t>(band_edge(t, entered, entered.parent != nullptr)),
             key(handle));
  return handle;
}

// The caller gets a snapshot: editing it does not touch the table, and the window may change or go
// right afterwards. Changes go through change_window.
std::optional<created_window> find_created_window(HWND handle) {
  window_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.windows.find(key(handle));
  if (it == t.windows.end()) return std::nullopt;
  return it->second;
}

bool change_window(HWND handle, const std::function<void(created_window&)>& change) {
  bool republish = false;
  {
    window_table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.windows.find(key(handle));
    if (it == t.windows.end()) return false;
    created_window& w = it->second;
    const RECT rect = w.rect;
    const LONG style = w.style, ex_style = w.ex_style;
    const std::wstring title = w.title;
    const std::optional<std::wstring> reason = w.block_reason;
    // `change` runs with the lock held, so it must not call back into the table. The old values
    // were copied above because it edits the record in place.
    change(w);
    // What other processes see of a top-level window (platform/gui/detail/session_windows.h).
    republish = !w.parent && (!same_rect(rect, w.rect) || ((style ^ w.style) & WS_VISIBLE) ||
                              ((ex_style ^ w.ex_style) & WS_EX_TOPMOST) || title != w.title || reason != w.block_reason);
  }
  // Publishing reads the window table again, so it has to wait until the lock is released.
  if (republish) republish_window(handle);
  return true;
}

// Only this record goes. Children and owned windows keep the handle in their `parent` or `owner`,
// so walks up the tree must cope with a parent that is not found.
void erase_window(HWND handle) {
  window_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  t.windows.erase(key(handle));
  erase_from_z(t, key(handle));
}

// The windows `pick` accepts, in z-order.
std::vector<HWND> windows_in_z_order(const std::function<bool(const created_window&)>& pick) {
  std::vector<HWND> out;
  window_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  for (std::uintptr_t k : t.z) {
    const created_window& w = t.windows.at(k);
    if (pick(w)) out.push_back(w.handle);
  }
  return out;
}

std::vector<HWND> windows_on_desktop(std::uint64_t desktop) {
  return windows_in_z_order([&](const created_window& w) { return !w.parent && w.desktop == desktop; });
}

std::vector<HWND> children_of(HWND parent) {
  // Without the test for NULL, a NULL parent would match every top-level window.
  return windows_in_z_order([&](const created_window& w) { return parent && w.parent == parent; });
}

std::vector<HWND> owned_by(HWND owner) {
  return windows_in_z_order([&](const created_window& w) { return owner && w.owner == owner; });
}

std::vector<HWND> descendants_of(HWND window) {
  // Depth first without recursion: the tree is the program's own, but its depth is not bounded.
  std::vector<HWND> out;
  std::vector<HWND> pending = children_of(window);
  // The stack is popped from the back, so siblings are pushed in reverse to come out topmost
  // first. If A and B are children and C is A's child, the result is A, C, B. The lock is taken
  // anew for each children_of call, so this is not a snapshot of a single moment.
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    const HWND next = pending.back();
    pending.pop_back();
    out.push_back(next);
    std::vector<HWND> below = children_of(next);
    pending.insert(pending.end(), below.rbegin(), below.rend());
  }
  return out;
}

std::vector<HWND> children_first(HWND window) {
  std::vector<HWND> out;
  std::vector<std::pair<HWND, bool>> pending{{window, false}};  // a window, and whether its children are done
  while (!pending.empty()) {
    const auto [next, expanded] = pending.back();
    pending.pop_back();
    if (expanded) {
      out.push_back(next);
      continue;
    }
    // The window goes back marked as expanded beneath its children, so it is popped again only
    // after they are done. For W with children A and B, and C under A, the order is C, A, B, W.
    pending.emplace_back(next, true);
    const std::vector<HWND> below = children_of(next);
    for (auto it = below.rbegin(); it != below.rend(); ++it) pending.emplace_back(*it, false);
  }
  return out;
}

HWND root_of(HWND window) {
  window_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.windows.find(key(window));
  while (it != t.windows.end() && it->second.parent) {
    auto up = t.windows.find(key(it->second.parent));
    // When a parent is no longer in the table, the last window reached counts as the root.
    if (up == t.windows.end()) break;
    it = up;
  }
  return it == t.windows.end() ? nullptr : it->second.handle;
}

void place_in_z_order(HWND window, HWND after, bool to_bottom, bool lift) {
  bool top_level = false;
  {
    window_table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.windows.find(key(window));
    if (it == t.windows.end()) return;
    const created_window& w = it->second;
    // Taking the window out first makes the positions below fit the shortened list. Moving A after
    // C in [A, B, C] leaves [B, C], finds C at 1 and inserts at 2, giving [B, C, A].
    erase_from_z(t, key(window));
    std::size_t at = 0;
    const auto below = after ? std::find(t.z.begin(), t.z.end(), key(after)) : t.z.end();
    if (below != t.z.end()) {
      at = static_cast<std::size_t>(below - t.z.begin()) + 1;
    } else {
      // Also reached when `after` is not in the table or is the window itself, which was just
      // taken out. When `after` is found, neither `to_bottom` nor the band is considered.
      at = band_edge(t, w, to_bottom);
    }
    t.z.insert(t.z.begin() + static_cast<std::ptrdiff_t>(at), key(window));
    if (lift && !w.parent) lift_owned(t, key(window));
    top_level = !w.parent;
  }
  // The published records carry each top-level window's place.
  if (top_level) republish_z_order();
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
    // An atom identifies a class only together with the instance that registered it, so both must
    // match.
    if (w.class_instance == class_instance && w.atom == atom) return true;
  }
  return false;
}

HWND window_to_paint(DWORD thread, HWND filter) {
  window_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  for (const auto& [handle, w] : t.windows) {
    // Creation order: a parent is older than its children, so it paints first.
    if (w.thread != thread || w.destroying || !(w.style & WS_VISIBLE) || is_empty_rect(w.update)) continue;
    bool shown = true;  // a child shows only while its parents do
    for (HWND up = w.parent; up && shown;) {
      auto it = t.windows.find(key(up));
      shown = it != t.windows.end() && (it->second.style & WS_VISIBLE);
      up = shown ? it->second.parent : nullptr;
    }
    // The filter matches that exact window, not its children. Nothing is marked as painted here,
    // so the same window is returned until its update rectangle is emptied or it stops qualifying.
    if (shown && (!filter || filter == w.handle)) return w.handle;
  }
  return nullptr;
}

bool invalidate_window(HWND handle, const RECT* rect, bool erase) {
  DWORD owner = 0;
  const bool found = change_window(handle, [&](created_window& w) {
    owner = w.thread;
    const RECT all{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top};
    // In a 200 × 100 client area, {-10, 20, 50, 300} is clipped to {0, 20, 50, 100}. {250, 0, 300,
    // 50} becomes {250, 0, 200, 50}, which is empty and adds nothing.
    const RECT add = rect ? RECT{std::max(rect->left, all.left), std::max(rect->top, all.top),
                                 std::min(rect->right, all.right), std::min(rect->bottom, all.bottom)}
                          : all;
    if (is_empty_rect(add)) return;
    const RECT before = w.update;
    // The union is a bounding box: {0, 0, 10, 10} with {90, 90, 100, 100} gives {0, 0, 100, 100}.
    UnionRect(&w.update, &before, &add);
    // A pending erase is kept even if a later call does not ask for one.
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
  // Called without the lock, since a window procedure may itself create, change or destroy
  // windows, which takes the lock again.
  return procedure ? procedure(handle, message, wparam, lparam) : 0;
}

// Children and windows being destroyed count as well, until erase_window removes them.
bool thread_owns_windows(DWORD thread_id) { return !windows_of_thread(thread_id).empty(); }

}  // namespace plx::platform::detail
