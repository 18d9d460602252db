// The desktop's windows and monitors, from the profile or a test, and the queries that answer for them and
// for the windows this process created.
#include "platform/gui/desktops/windows_desktop.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/gui/detail/desktop_layout.h"
#include "platform/gui/detail/session_windows.h"
#include "platform/gui/detail/window_desktop_link.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/display/display_settings.h"
#include "platform/gui/windows/input_routing.h"
#include "platform/gui/windows/window_foreground.h"
#include "platform/gui/windows/window_geometry.h"
#include "platform/gui/window_objects.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/processes/processes.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/base/wide.h"

namespace {

constexpr std::uintptr_t k_desktop_handle = 0x10010;
constexpr std::uintptr_t k_first_window = 0x10020;
constexpr std::uintptr_t k_first_monitor = 0x20010;
constexpr std::uintptr_t k_handle_step = 0x10;

struct window {
  std::wstring class_name;
  RECT rect{};
  RECT client{};  // screen coordinates
  LONG style = 0;
  LONG ex_style = 0;
  DWORD thread = 0;
  DWORD process = 0;
  int owner = -1;              // a described window's owner, by index
  HWND owner_window = nullptr;  // a created window's owner
  HWND parent = nullptr;        // a created child's parent
  LONG_PTR id = 0;
  std::uint64_t desktop = 0;
  std::optional<RECT> region;  // window coordinates
  int region_kind = SIMPLEREGION;
};

// The shell's taskbar on the primary monitor.
struct taskbar {
  int edge = 3;  // the shell's edge codes: left 0, top 1, right 2, bottom 3
  LONG size = 40;
  bool auto_hide = false;
  bool rtl = false;
  std::optional<UINT> shell_edge;  // what the shell's query answers as the edge, when not the edge itself
  DWORD query_error = 0;           // non-zero: the shell's query fails with it
};

struct desktop {
  std::vector<window> windows;  // the profile's, then the taskbar's window when there is a taskbar
  std::size_t listed = 0;       // how many of them are the profile's
  std::vector<RECT> monitors;
  bool monitors_follow_display = false;  // the profile named none: one of the display's size
  std::optional<taskbar> bar;
  int foreground = -1;
  int notification_state = QUNS_ACCEPTS_NOTIFICATIONS;
};

RECT rect_of(const Json::Value& v, const RECT& fallback) {
  if (!v.isArray() || v.size() != 4) return fallback;
  for (const Json::Value& n : v) {
    if (!n.isInt()) return fallback;
  }
  return RECT{v[0].asInt(), v[1].asInt(), v[2].asInt(), v[3].asInt()};
}

// The taskbar's rectangle on the primary monitor.
RECT taskbar_rect(const desktop& d) {
  const RECT m = d.monitors.front();
  const LONG n = d.bar ? d.bar->size : 0;
  switch (d.bar ? d.bar->edge : 3) {
    case 0: return RECT{m.left, m.top, m.left + n, m.bottom};
    case 1: return RECT{m.left, m.top, m.right, m.top + n};
    case 2: return RECT{m.right - n, m.top, m.right, m.bottom};
    default: return RECT{m.left, m.bottom - n, m.right, m.bottom};
  }
}

// The shell's taskbar window, as the shell makes it: a topmost tool window, laid out right to left when the
// shell's language reads so.
window taskbar_window(const desktop& d) {
  window w;
  w.class_name = L"Shell_TrayWnd";
  w.rect = w.client = taskbar_rect(d);
  w.style = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  w.ex_style = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | (d.bar->rtl ? WS_EX_LAYOUTRTL : 0);
  const auto index = static_cast<DWORD>(d.windows.size());
  w.thread = 5000 + 4 * index;
  w.process = 7000 + 4 * index;
  return w;
}

desktop parse(const Json::Value& d) {
  desktop out;
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (d["monitors"].isArray()) {
    for (const Json::Value& m : d["monitors"]) out.monitors.push_back(rect_of(m, screen));
  }
  if (out.monitors.empty()) {
    out.monitors.push_back(screen);
    out.monitors_follow_display = true;
  }
  // A 40-pixel taskbar at the bottom unless the profile says otherwise; null for none.
  const Json::Value& bar = d["taskbar"];
  if (!bar.isNull() || !d.isMember("taskbar")) {
    taskbar t;
    if (bar.isObject()) {
      const std::string edge = bar.get("edge", "bottom").asString();
      t.edge = edge == "left" ? 0 : edge == "top" ? 1 : edge == "right" ? 2 : 3;
      if (bar["size"].isInt()) t.size = std::max(0, bar["size"].asInt());
      t.auto_hide = bar.get("auto_hide", false).asBool();
      t.rtl = bar.get("rtl", false).asBool();
      if (bar["shell_edge"].isUInt()) t.shell_edge = bar["shell_edge"].asUInt();
      if (bar["query_error"].isUInt()) t.query_error = bar["query_error"].asUInt();
    }
    out.bar = t;
  }
  if (d["notification_state"].isInt()) out.notification_state = d["notification_state"].asInt();
  if (d["foreground"].isInt()) out.foreground = d["foreground"].asInt();
  if (d["windows"].isArray()) {
    for (const Json::Value& w : d["windows"]) {
      window next;
      const auto index = static_cast<DWORD>(out.windows.size());
      next.class_name = plx::platform::from_utf8(w.get("class", "").asString());
      next.rect = rect_of(w["rect"], screen);
      next.client = rect_of(w["client"], next.rect);
      next.style = w["style"].isIntegral() ? static_cast<LONG>(w["style"].asInt64()) : WS_OVERLAPPEDWINDOW;
      if (w.get("visible", true).asBool()) {
        next.style |= WS_VISIBLE;
      } else {
        next.style &= ~WS_VISIBLE;
      }
      next.ex_style = w["ex_style"].isIntegral() ? static_cast<LONG>(w["ex_style"].asInt64()) : 0;
      next.thread = w["thread"].isUInt() ? w["thread"].asUInt() : 5000 + 4 * index;
      next.process = w["process"].isUInt() ? w["process"].asUInt() : 7000 + 4 * index;
      next.owner = w["owner"].isInt() ? w["owner"].asInt() : -1;
      if (w.isMember("region")) next.region = rect_of(w["region"], RECT{});
      out.windows.push_back(std::move(next));
    }
  }
  if (out.foreground >= static_cast<int>(out.windows.size())) out.foreground = -1;
  for (window& w : out.windows) {
    if (w.owner >= static_cast<int>(out.windows.size())) w.owner = -1;
  }
  out.listed = out.windows.size();
  if (out.bar) out.windows.push_back(taskbar_window(out));
  return out;
}

struct desktop_slot {
  std::mutex lock;
  std::optional<desktop> state;
};

desktop_slot& slot() {
  static auto* s = new desktop_slot;
  return *s;
}

// Runs `body` on the process's desktop, read from the profile on first use.
template <typename Body>
auto with_desktop(Body&& body) {
  desktop_slot& s = slot();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.state) s.state = parse(plx::platform::current_machine().profile().document["desktop"]);
  return body(*s.state);
}

const bool k_registered = [] {
  plx::platform::register_detach_hook([] {
    desktop_slot& s = slot();
    std::lock_guard<std::mutex> g(s.lock);
    s.state.reset();
  });
  return true;
}();

HWND handle_of_window(std::size_t index) { return reinterpret_cast<HWND>(k_first_window + k_handle_step * index); }

int index_of(const desktop& d, HWND handle) {
  const auto v = reinterpret_cast<std::uintptr_t>(handle);
  if (v < k_first_window || (v - k_first_window) % k_handle_step) return -1;
  const std::size_t i = (v - k_first_window) / k_handle_step;
  return i < d.windows.size() ? static_cast<int>(i) : -1;
}

// A created window as the queries see it.
window as_window(const plx::platform::detail::created_window& c) {
  window w;
  if (c.region) {
    w.region = c.region->box;
    w.region_kind = plx::platform::detail::region_complexity(*c.region);
  }
  w.owner_window = c.owner;
  w.parent = c.parent;
  w.id = c.id;
  w.desktop = c.desktop;
  w.class_name = c.class_name;
  w.rect = c.rect;
  w.client = c.client;
  w.style = c.style;
  w.ex_style = c.ex_style;
  w.thread = c.thread;
  w.process = GetCurrentProcessId();
  return w;
}

// A live window of another process of the session as the queries see it.
window as_window(const plx::platform::detail::session_window& s) {
  window w;
  w.class_name = s.class_name;
  w.rect = s.rect;
  w.client = s.client;
  w.style = s.visible ? (s.style | WS_VISIBLE) : (s.style & ~WS_VISIBLE);
  w.ex_style = s.ex_style;
  w.thread = s.thread;
  w.process = s.pid;
  return w;
}

// The other processes' live windows of the session, topmost band first, each band in its process's z-order.
std::vector<plx::platform::detail::session_window> other_processes_windows() {
  std::vector<plx::platform::detail::session_window> out;
  for (plx::platform::detail::session_window& w : plx::platform::detail::session_windows()) {
    if (w.pid != GetCurrentProcessId()) out.push_back(std::move(w));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.topmost != b.topmost ? a.topmost : a.z < b.z;
  });
  return out;
}

// The window of a handle, created, described or of another process, or nullopt with ERROR_INVALID_WINDOW_HANDLE.
std::optional<window> find(HWND handle) {
  if (auto created = plx::platform::detail::find_created_window(handle)) return as_window(*created);
  std::optional<window> described = with_desktop([&](desktop& d) -> std::optional<window> {
    const int i = index_of(d, handle);
    if (i < 0) return std::nullopt;
    return d.windows[static_cast<std::size_t>(i)];
  });
  if (described) return described;
  // Read anew: a window of a process that ended is no window any more.
  if (plx::platform::detail::remote_window(handle)) {
    for (const plx::platform::detail::session_window& w : other_processes_windows()) {
      if (w.handle == handle) return as_window(w);
    }
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return std::nullopt;
}

LONG overlap(const RECT& a, const RECT& b) {
  const LONG w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const LONG h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

using plx::platform::detail::is_empty_rect;

HWND owner_of(const desktop& d, const window& w) {
  if (w.owner_window) return w.owner_window;
  return w.owner < 0 || static_cast<std::size_t>(w.owner) >= d.windows.size()
             ? nullptr
             : handle_of_window(static_cast<std::size_t>(w.owner));
}

// The primary monitor less the taskbar's edge; an auto-hidden taskbar leaves the whole monitor.
RECT work_area(const desktop& d) {
  RECT w = d.monitors.front();
  if (!d.bar || d.bar->auto_hide) return w;
  const RECT t = taskbar_rect(d);
  switch (d.bar->edge) {
    case 0: w.left = t.right; break;
    case 1: w.top = t.bottom; break;
    case 2: w.right = t.left; break;
    default: w.bottom = t.top; break;
  }
  return w;
}

// The top-level windows of `on` in z-order: this process's above the described ones (on "Default" only).
std::vector<HWND> top_level_windows(std::uint64_t on) {
  std::vector<HWND> list = plx::platform::detail::windows_on_desktop(on);
  if (on == 0) {
    // Other programs' windows on the machine, then the described ones. The taskbar's window is found by its
    // class, not listed: the lists stay the profile's.
    for (const plx::platform::detail::session_window& w : other_processes_windows()) list.push_back(w.handle);
    const std::size_t count = with_desktop([](desktop& d) { return d.listed; });
    for (std::size_t i = 0; i < count; ++i) list.push_back(handle_of_window(i));
  }
  return list;
}

}  // namespace

HWND WINAPI GetDesktopWindow() { return reinterpret_cast<HWND>(k_desktop_handle); }

namespace {
std::atomic<bool> g_dpi_aware{false};
}  // namespace

BOOL WINAPI SetProcessDPIAware() {
  g_dpi_aware = true;
  return TRUE;
}

BOOL WINAPI IsProcessDPIAware() { return g_dpi_aware ? TRUE : FALSE; }

BOOL WINAPI EnumWindows(WNDENUMPROC callback, LPARAM parameter) {
  if (!callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // This process's windows on the caller's desktop lie above the described ones, newest first. The callback
  // may call back in: it runs without the lock.
  for (HWND w : top_level_windows(plx::platform::detail::current_thread_desktop())) {
    if (!callback(w, parameter)) break;
  }
  return TRUE;
}

BOOL WINAPI IsWindow(HWND handle) {
  if (handle == GetDesktopWindow()) return TRUE;
  const DWORD error = GetLastError();
  const bool found = find(handle).has_value();
  SetLastError(error);
  return found ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND handle) {
  if (handle == GetDesktopWindow()) return TRUE;
  const DWORD error = GetLastError();
  // A child is visible only while its parents are.
  std::optional<window> w = find(handle);
  while (w && (w->style & WS_VISIBLE) && w->parent) w = find(w->parent);
  SetLastError(error);
  return w && (w->style & WS_VISIBLE) ? TRUE : FALSE;
}

LONG WINAPI GetWindowLongW(HWND handle, int index) {
  const std::optional<window> w = find(handle);
  if (!w) return 0;
  if (index == GWL_STYLE) return w->style;
  if (index == GWL_EXSTYLE) return w->ex_style;
  if (index == GWL_ID) return static_cast<LONG>(w->id);
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect) {
  if (!rect) return FALSE;
  if (handle == GetDesktopWindow()) {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  const std::optional<window> w = find(handle);
  if (!w) return FALSE;
  *rect = w->rect;
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
  if (!rect) return FALSE;
  const std::optional<window> w = find(handle);
  if (!w) return FALSE;
  *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND handle, LPPOINT point) {
  if (!point) return FALSE;
  const std::optional<window> w = find(handle);
  if (!w) return FALSE;
  point->x += w->client.left;
  point->y += w->client.top;
  return TRUE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND handle, LPDWORD process_id) {
  const std::optional<window> w = find(handle);
  if (!w) return 0;
  if (process_id) *process_id = w->process;
  return w->thread;
}

HWND WINAPI GetForegroundWindow() {
  // A window of a process of the session is in front of the described ones.
  if (const HWND live = plx::platform::detail::session_foreground()) return live;
  return with_desktop([](desktop& d) {
    return d.foreground < 0 ? nullptr : handle_of_window(static_cast<std::size_t>(d.foreground));
  });
}

HWND WINAPI GetWindow(HWND handle, UINT command) {
  if (command > GW_CHILD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool desktop_window = handle == GetDesktopWindow();
  std::optional<window> w;
  if (!desktop_window && !(w = find(handle))) return nullptr;
  if (command == GW_OWNER) return w ? with_desktop([&](desktop& d) { return owner_of(d, *w); }) : nullptr;
  if (command == GW_CHILD) {
    const std::vector<HWND> below = desktop_window
                                        ? top_level_windows(plx::platform::detail::current_thread_desktop())
                                        : plx::platform::detail::children_of(handle);
    return below.empty() ? nullptr : below.front();
  }
  if (desktop_window) return nullptr;
  const std::vector<HWND> siblings =
      w->parent ? plx::platform::detail::children_of(w->parent) : top_level_windows(w->desktop);
  const auto at = std::find(siblings.begin(), siblings.end(), handle);
  if (at == siblings.end()) return nullptr;
  switch (command) {
    case GW_HWNDFIRST:
      return siblings.front();
    case GW_HWNDLAST:
      return siblings.back();
    case GW_HWNDNEXT:
      return at + 1 == siblings.end() ? nullptr : *(at + 1);
    default:  // GW_HWNDPREV
      return at == siblings.begin() ? nullptr : *(at - 1);
  }
}

HWND WINAPI GetParent(HWND handle) {
  const std::optional<window> w = find(handle);
  if (!w) return nullptr;
  if (w->parent) return w->parent;
  return with_desktop([&](desktop& d) { return owner_of(d, *w); });
}

int WINAPI GetClassNameW(HWND handle, LPWSTR name, int chars) {
  if (!name || chars <= 0) return 0;
  std::wstring text;
  if (handle == GetDesktopWindow()) {
    text = L"#32769";
  } else if (const std::optional<window> w = find(handle)) {
    text = w->class_name;
  } else {
    return 0;
  }
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(chars - 1));
  std::wmemcpy(name, text.c_str(), n);
  name[n] = L'\0';
  return static_cast<int>(n);
}

int WINAPI GetWindowRgnBox(HWND handle, LPRECT rect) {
  if (!rect) return ERROR_REGION;
  const std::optional<window> w = find(handle);
  if (!w || !w->region) return ERROR_REGION;
  *rect = *w->region;
  return is_empty_rect(*rect) ? NULLREGION : w->region_kind;
}

namespace {

// How far apart two rectangles lie (squared), 0 when they touch or overlap.
long long distance(const RECT& a, const RECT& b) {
  const long long dx = std::max({0L, static_cast<long>(b.left - a.right), static_cast<long>(a.left - b.right)});
  const long long dy = std::max({0L, static_cast<long>(b.top - a.bottom), static_cast<long>(a.top - b.bottom)});
  return dx * dx + dy * dy;
}

HMONITOR monitor_of(const RECT& r, DWORD flags) {
  return with_desktop([&](desktop& d) -> HMONITOR {
    std::size_t best = 0;
    LONG most = 0;
    for (std::size_t i = 0; i < d.monitors.size(); ++i) {
      const LONG area = overlap(r, d.monitors[i]);
      if (area > most) {
        most = area;
        best = i;
      }
    }
    if (most == 0) {
      if (flags == MONITOR_DEFAULTTONULL) return nullptr;
      if (flags == MONITOR_DEFAULTTONEAREST) {
        for (std::size_t i = 1; i < d.monitors.size(); ++i) {
          if (distance(r, d.monitors[i]) < distance(r, d.monitors[best])) best = i;
        }
      }
    }
    return plx::platform::detail::monitor_handle(best);
  });
}

}  // namespace

HMONITOR WINAPI MonitorFromWindow(HWND handle, DWORD flags) {
  RECT r{};
  if (!GetWindowRect(handle, &r)) return nullptr;
  return monitor_of(r, flags);
}

HMONITOR WINAPI MonitorFromRect(LPCRECT rect, DWORD flags) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An empty rectangle covers no monitor: it still has a nearest one.
  return monitor_of(*rect, flags);
}

HMONITOR WINAPI MonitorFromPoint(POINT point, DWORD flags) {
  return monitor_of(RECT{point.x, point.y, point.x + 1, point.y + 1}, flags);
}

BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  if (!info || info->cbSize < sizeof(MONITORINFO)) return FALSE;
  return with_desktop([&](desktop& d) -> BOOL {
    const auto v = reinterpret_cast<std::uintptr_t>(monitor);
    if (v < k_first_monitor || (v - k_first_monitor) % k_handle_step) return FALSE;
    const std::size_t i = (v - k_first_monitor) / k_handle_step;
    if (i >= d.monitors.size()) return FALSE;
    info->rcMonitor = info->rcWork = d.monitors[i];
    if (i == 0) info->rcWork = work_area(d);
    info->dwFlags = i == 0 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
  });
}

BOOL WINAPI UnionRect(LPRECT out, LPCRECT a, LPCRECT b) {
  if (!out || !a || !b) return FALSE;
  if (is_empty_rect(*a) && is_empty_rect(*b)) {
    *out = RECT{};
    return FALSE;
  }
  if (is_empty_rect(*a)) {
    *out = *b;
  } else if (is_empty_rect(*b)) {
    *out = *a;
  } else {
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL WINAPI IntersectRect(LPRECT out, LPCRECT a, LPCRECT b) {
  if (!out || !a || !b) return FALSE;
  const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
               std::min(a->bottom, b->bottom)};
  *out = is_empty_rect(r) ? RECT{} : r;
  return is_empty_rect(r) ? FALSE : TRUE;
}

BOOL WINAPI PtInRect(LPCRECT rect, POINT point) {
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom
             ? TRUE
             : FALSE;
}

BOOL WINAPI EqualRect(LPCRECT a, LPCRECT b) {
  if (!a || !b) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

HRESULT WINAPI SHQueryUserNotificationState(QUERY_USER_NOTIFICATION_STATE* state) {
  if (!state) return E_POINTER;
  if (plx::platform::current_machine().profile().major_version < 6) return E_NOTIMPL;
  const int value = with_desktop([](desktop& d) { return d.notification_state; });
  if (value == 0) return E_FAIL;
  *state = static_cast<QUERY_USER_NOTIFICATION_STATE>(value);
  return S_OK;
}

namespace plx::platform {

void set_desktop(const Json::Value& description) {
  desktop fresh = parse(description);
  desktop_slot& s = slot();
  std::lock_guard<std::mutex> g(s.lock);
  s.state = std::move(fresh);
}

}  // namespace plx::platform

namespace plx::platform::detail {

desktop_layout current_desktop_layout() {
  return with_desktop([](desktop& d) {
    desktop_layout out;
    out.monitors = d.monitors;
    out.work = work_area(d);
    if (d.bar) {
      out.taskbar = taskbar_layout{static_cast<UINT>(d.bar->edge), taskbar_rect(d), d.bar->auto_hide,
                                   handle_of_window(d.listed)};
      out.taskbar->shell_edge = d.bar->shell_edge.value_or(out.taskbar->edge);
      out.taskbar->query_error = d.bar->query_error;
    }
    return out;
  });
}

HMONITOR monitor_handle(std::size_t index) {
  return reinterpret_cast<HMONITOR>(k_first_monitor + k_handle_step * index);
}

HWND find_described_window(std::wstring_view class_name) {
  return with_desktop([&](desktop& d) -> HWND {
    for (std::size_t i = 0; i < d.windows.size(); ++i) {
      if (iequals(d.windows[i].class_name, class_name)) return handle_of_window(i);
    }
    return nullptr;
  });
}

void refit_desktop_to_display() {
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  with_desktop([&](desktop& d) {
    if (!d.monitors_follow_display) return;
    d.monitors.front() = screen;
    if (d.bar) d.windows[d.listed].rect = d.windows[d.listed].client = taskbar_rect(d);
  });
}

}  // namespace plx::platform::detail
