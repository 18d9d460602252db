// Exported functions: event handlers of elements and windows, sending and posting events, method calls,
// element timers and the window procedure of the views.
#include "platform/gui/messages/window_messages.h"
#include "platform/gui/windows/window_timers.h"
#include "platform/gui/windows/window_input.h"
#include "platform/gui/dialogs/dialogs.h"
#include "platform/htmlayout/controls/control_methods.h"
#include "platform/htmlayout/controls/hosted_controls.h"
#include "platform/htmlayout/events/event_routing.h"
#include "platform/htmlayout/events/focus_keys.h"
#include "platform/htmlayout/events/mouse_input.h"
#include "platform/htmlayout/loading/document_loader.h"
#include "platform/htmlayout/module/api_checks.h"
#include "platform/htmlayout/render/view_messages.h"

using namespace plx::htmlayout;

namespace {

UINT posted_event_message() {
  static const UINT message = RegisterWindowMessageW(L"Plx.HtmlEngine.PostedEvent");
  return message;
}

HLRESULT check_proc(HELEMENT handle, HL_EVENT_PROC proc, element*& e) {
  if (!proc) return HL_BAD_PARAMETER;
  return check_element(handle, e);
}

// Runs the element timer behind a window timer; stops it when no handler wants more.
void run_timer(view& v, UINT_PTR window_id) {
  auto it = v.timers.find(window_id);
  if (it == v.timers.end()) return;
  element* target = it->second.target;
  HL_TIMER_PARAMS p{it->second.id};
  target->add_ref();
  const bool more = !target->deleted && call_handlers(*target, HANDLE_TIMER, &p);
  it = v.timers.find(window_id);  // a handler may have reset or stopped it
  if (!more && it != v.timers.end() && it->second.target == target) {
    KillTimer(v.window(), window_id);
    v.timers.erase(it);
    target->release();
  }
  target->release();
}

}  // namespace

extern "C" {

HLRESULT WINAPI HTMLayoutAttachEventHandler(HELEMENT handle, HL_EVENT_PROC proc, LPVOID tag, UINT mask) {
  element* e = nullptr;
  if (const HLRESULT r = check_proc(handle, proc, e); r != HL_OK) return r;
  attach_handler(*e, {proc, tag, mask});
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutDetachEventHandler(HELEMENT handle, HL_EVENT_PROC proc, LPVOID tag) {
  element* e = nullptr;
  if (const HLRESULT r = check_proc(handle, proc, e); r != HL_OK) return r;
  return detach_handler(*e, {proc, tag, 0}) ? HL_OK : HL_BAD_PARAMETER;
}

HLRESULT WINAPI HTMLayoutWindowAttachEventHandler(HWND window, HL_EVENT_PROC proc, LPVOID tag, UINT mask) {
  view* v = nullptr;
  if (!proc) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_window(window, v, true); r != HL_OK) return r;
  const handler_entry h{proc, tag, mask};
  for (const handler_entry& have : v->window_handlers)
    if (have == h) return HL_OK;
  v->window_handlers.push_back(h);
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutWindowDetachEventHandler(HWND window, HL_EVENT_PROC proc, LPVOID tag) {
  view* v = nullptr;
  if (const HLRESULT r = check_window(window, v); r != HL_OK) return r;
  for (auto it = v->window_handlers.begin(); it != v->window_handlers.end(); ++it)
    if (*it == handler_entry{proc, tag, 0}) {
      v->window_handlers.erase(it);
      return HL_OK;
    }
  return HL_BAD_PARAMETER;
}

HLRESULT WINAPI HTMLayoutSendEvent(HELEMENT handle, UINT code, HELEMENT source_handle, UINT_PTR reason,
                                   BOOL* handled) {
  element* e = nullptr;
  element* source = nullptr;
  if (handled) *handled = FALSE;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  if (source_handle && check_element(source_handle, source, false) != HL_OK) return HL_INVALID_HANDLE;
  // A click of a disabled element (or of one inside a disabled one) reaches nobody.
  if (code == BUTTON_CLICK && !is_enabled(*e)) return HL_OK;
  const bool took = route_behavior_event(*e, code, source, reason);
  if (handled) *handled = took ? TRUE : FALSE;
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutPostEvent(HELEMENT handle, UINT code, HELEMENT source_handle, UINT_PTR reason) {
  element* e = nullptr;
  element* source = nullptr;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  if (!e->owner) return HL_NOT_IN_DOCUMENT;
  if (source_handle && check_element(source_handle, source, false) != HL_OK) return HL_INVALID_HANDLE;
  if (!PostMessageW(e->owner->window(), posted_event_message(), 0, 0)) return HL_FAILED;
  e->add_ref();
  if (source) source->add_ref();
  e->owner->posted.push_back({e, code, source, reason});
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutCallBehaviorMethod(HELEMENT handle, HL_METHOD_PARAMS* params) {
  element* e = nullptr;
  if (!params) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  if (route_method_call(*e, params)) return HL_OK;
  return e->deleted ? HL_OK_NOT_HANDLED : builtin_method(*e, params);
}

HLRESULT WINAPI HTMLayoutSetTimerEx(HELEMENT handle, UINT milliseconds, UINT_PTR id) {
  element* e = nullptr;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  if (!e->owner) return HL_NOT_IN_DOCUMENT;
  view& v = *e->owner;
  for (auto it = v.timers.begin(); it != v.timers.end(); ++it)
    if (it->second.target == e && it->second.id == id) {
      if (milliseconds) {
        SetTimer(v.window(), it->first, milliseconds, nullptr);  // a new period for the same timer
        return HL_OK;
      }
      KillTimer(v.window(), it->first);
      it->second.target->release();
      v.timers.erase(it);
      return HL_OK;
    }
  if (!milliseconds) return HL_OK;
  const UINT_PTR window_id = v.next_timer_id++;
  if (!SetTimer(v.window(), window_id, milliseconds, nullptr)) return HL_FAILED;
  e->add_ref();
  v.timers[window_id] = {e, id};
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutSetTimer(HELEMENT handle, UINT milliseconds) { return HTMLayoutSetTimerEx(handle, milliseconds, 0); }

HLRESULT WINAPI HTMLayoutIsElementEnabled(HELEMENT handle, BOOL* enabled) {
  return answer(handle, enabled, [](element& e) { return is_enabled(e) ? TRUE : FALSE; });
}

LRESULT WINAPI HTMLayoutProcND(HWND window, UINT message, WPARAM wparam, LPARAM lparam, BOOL* handled) {
  if (handled) *handled = FALSE;
  view* v = nullptr;
  if (message == WM_DESTROY) {
    if (check_window(window, v) != HL_OK) return 0;
    destroy_hosted_controls(*v);
    if (check_window(window, v) != HL_OK) return 0;  // the host's answer may have ended the view
    if (v->root()) detach_all_handlers(*v->root());
    if (check_window(window, v) != HL_OK) return 0;  // a detaching handler may have ended the view
    view::destroy(window);
    return 0;
  }
  if (check_window(window, v, true) != HL_OK) return 0;
  if (LRESULT painted = 0; render::handle_view_message(*v, message, wparam, lparam, painted)) {
    if (handled) *handled = TRUE;
    return painted;
  }
  if (message == posted_event_message() && !v->posted.empty()) {
    const view::posted_event p = v->posted.front();
    v->posted.pop_front();
    if (!p.target->deleted && p.target->owner == v && (p.code != BUTTON_CLICK || is_enabled(*p.target)))
      route_behavior_event(*p.target, p.code, p.source, p.reason);
    p.target->release();
    if (p.source) p.source->release();
    if (handled) *handled = TRUE;
  } else if (message == WM_TIMER && v->timers.count(wparam)) {
    run_timer(*v, wparam);
    if (handled) *handled = TRUE;
  } else if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR || message == WM_SYSKEYDOWN ||
             message == WM_SYSKEYUP || message == WM_SYSCHAR) {
    if (handle_key_message(*v, message, wparam) && handled) *handled = TRUE;
  } else if (is_mouse_message(message)) {
    if (handle_mouse_message(*v, message, wparam, lparam) && handled) *handled = TRUE;
  } else if (finish_network_load(*v, message, lparam)) {
    if (handled) *handled = TRUE;
  } else if (message == WM_GETDLGCODE) {
    if (handled) *handled = TRUE;
    return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
  }
  return 0;
}

HLRESULT WINAPI HTMLayoutGetFocusElement(HWND window, HELEMENT* focus) {
  view* v = nullptr;
  if (!focus) return HL_BAD_PARAMETER;
  *focus = nullptr;
  if (const HLRESULT r = check_window(window, v); r != HL_OK) return r;
  *focus = to_handle(focus_of(*v));
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutSetFocusElement(HELEMENT handle) {
  element* e = nullptr;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  if (!e->owner) return HL_NOT_IN_DOCUMENT;
  return set_focus(*e->owner, e) ? HL_OK : HL_FAILED;
}

HLRESULT WINAPI HTMLayoutIsElementVisible(HELEMENT handle, BOOL* visible) {
  return answer(handle, visible, [](element& e) { return is_visible(e) ? TRUE : FALSE; });
}

}  // extern "C"
