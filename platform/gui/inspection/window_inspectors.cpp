// The registered inspectors, by window.
#include "platform/gui/inspection/window_inspectors.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/gui/detail/message_queues.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/windows/window_geometry.h"

namespace plx::platform {

namespace {

// A description or a location waits for the window's thread this long in real time.
constexpr DWORD k_answer_ms = 5000;

// Inspectors are held by shared pointer so that a lookup can copy one out under the lock and call
// it after the lock is released. One that is replaced or erased meanwhile lives until that call
// ends.
struct inspector_table {
  std::mutex lock;
  std::map<HWND, std::shared_ptr<const window_inspector>> by_window;
};

// Never deleted, so threads still running while the process destroys its static objects can go on
// using the table.
inspector_table& inspectors() {
  static auto* t = new inspector_table;
  return *t;
}

std::shared_ptr<const window_inspector> registered(HWND window) {
  inspector_table& t = inspectors();
  std::lock_guard<std::mutex> g(t.lock);
  const auto it = t.by_window.find(window);
  return it == t.by_window.end() ? nullptr : it->second;
}

// The window's inspector, else the first of its descendants' (a view inside a frame window): `holder` is
// the window that registered it.
std::shared_ptr<const window_inspector> inspector_of(HWND window, HWND& holder) {
  holder = window;
  if (auto own = registered(window)) return own;
  for (HWND below : detail::descendants_of(window)) {
    if (auto found = registered(below)) {
      holder = below;
      return found;
    }
  }
  return nullptr;
}

// Runs `ask` with the window's inspector on the window's thread.
template <typename Ask>
detail::inspection_result ask_inspector(HWND window, HWND& holder, Ask ask) {
  if (!detail::find_created_window(window)) return detail::inspection_result::no_window;
  std::shared_ptr<const window_inspector> inspector = inspector_of(window, holder);
  if (!inspector) return detail::inspection_result::no_inspector;
  // The inspector may belong to a descendant on another thread than the window asked, so the
  // thread to run on is the holder's. It is looked up again because the holder can have gone since
  // it was found.
  const std::optional<detail::created_window> w = detail::find_created_window(holder);
  if (!w) return detail::inspection_result::no_window;
  // Where the closure leaves its result. Both sides own it, so a closure that finishes after the
  // wait has ended still writes to live memory.
  struct outcome {
    std::mutex lock;
    std::optional<detail::inspection_result> result;
  };
  auto shared = std::make_shared<outcome>();
  const bool ran = detail::run_on_thread(
      w->thread,
      [inspector, shared, ask] {
        // Called without the lock: holding it during a slow inspector would keep the waiting
        // caller blocked at its own lock, past the time limit.
        const detail::inspection_result r = ask(*inspector);
        std::lock_guard<std::mutex> g(shared->lock);
        shared->result = r;
      },
      detail::machine_ms_for_real(k_answer_ms));
  std::lock_guard<std::mutex> g(shared->lock);
  // A call that did not run in time and one that left no result both give busy.
  return ran && shared->result ? *shared->result : detail::inspection_result::busy;
}

}  // namespace

bool set_window_inspector(HWND window, window_inspector inspector) {
  if (!detail::find_created_window(window)) return false;
  inspector_table& t = inspectors();
  std::lock_guard<std::mutex> g(t.lock);
  // An inspector with neither function removes the window's registration; with at least one it
  // replaces what was there.
  if (!inspector.describe && !inspector.locate) {
    t.by_window.erase(window);
  } else {
    t.by_window[window] = std::make_shared<const window_inspector>(std::move(inspector));
  }
  return true;
}

}  // namespace plx::platform

namespace plx::platform::detail {

inspection_result describe_window(HWND window, std::wstring& description) {
  // The closure writes to this shared string and not to `description`, which may no longer exist
  // if the closure runs late. It is copied over only on ok, when the closure is done with it.
  auto text = std::make_shared<std::wstring>();
  HWND holder = nullptr;
  const inspection_result r = ask_inspector(window, holder, [text](const window_inspector& i) {
    // An inspector may have only the other function; for this question that counts as having none.
    if (!i.describe) return inspection_result::no_inspector;
    *text = i.describe();
    return inspection_result::ok;
  });
  if (r == inspection_result::ok) description = *text;
  return r;
}

inspection_result locate_in_window(HWND window, const std::wstring& query, RECT& where) {
  auto found = std::make_shared<RECT>();
  HWND holder = nullptr;
  // The query is captured by copy for the same reason the result is shared: the closure can
  // outlast this call.
  const inspection_result r = ask_inspector(window, holder, [found, query](const window_inspector& i) {
    if (!i.locate) return inspection_result::no_inspector;
    const std::optional<RECT> rect = i.locate(query);
    if (!rect) return inspection_result::not_found;
    *found = *rect;
    return inspection_result::ok;
  });
  // `where` is left as the caller had it unless a rectangle was found.
  if (r != inspection_result::ok) return r;
  where = *found;
  // In the client coordinates of the window asked.
  if (holder != window) MapWindowPoints(holder, window, reinterpret_cast<LPPOINT>(&where), 2);
  return r;
}

// Does not ask whether the window exists, unlike set_window_inspector, so it also works for a
// window already out of the window table. Without a registration it does nothing.
void forget_window_inspector(HWND window) {
  inspector_table& t = inspectors();
  std::lock_guard<std::mutex> g(t.lock);
  t.by_window.erase(window);
}

}  // namespace plx::platform::detail
