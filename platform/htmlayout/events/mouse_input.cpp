// Mouse input.
#include "platform/htmlayout/events/mouse_input.h"

#include <algorithm>
#include <vector>

#include "platform/gui/windows/window_focus.h"
#include "platform/gui/windows/window_geometry.h"
#include "platform/gui/windows/window_input.h"
#include "platform/htmlayout/controls/control_clicks.h"
#include "platform/htmlayout/controls/controls.h"
#include "platform/htmlayout/controls/menu_controls.h"
#include "platform/htmlayout/controls/select_controls.h"
#include "platform/htmlayout/events/event_routing.h"
#include "platform/htmlayout/events/focus_keys.h"
#include "platform/htmlayout/module/api_checks.h"
#include "platform/htmlayout/render/page_layout.h"
#include "platform/htmlayout/styles/behavior_binding.h"

namespace plx::htmlayout {

namespace {

constexpr UINT k_mouse_wheel = 0x020A;  // WM_MOUSEWHEEL, which the machine's input never makes itself
constexpr int k_wheel_notch = 120;

bool in_view(const element* e, const view& v) { return e && !e->deleted && e->owner == &v; }

bool clickable_control(const element& e) {
  switch (control_type(e)) {
    case CTL_BUTTON:
    case CTL_CHECKBOX:
    case CTL_RADIO:
    case CTL_HYPERLINK:
    case CTL_DD_SELECT:
    case CTL_MENUBUTTON:
      return true;
    default:
      return is_clickable(e);
  }
}

// What a press on `under` would click: an option (before the select holding it) or the nearest clickable
// control around it, else the element itself (which clicks only as a menu item).
element* press_target(element& under) {
  for (element* at = &under; at; at = at->parent())
    if (at->tag_is("option") || clickable_control(*at)) return at;
  return &under;
}

element* focus_target(element& under) {
  for (element* at = &under; at; at = at->parent())
    if (focusable(*at)) return at;
  return nullptr;
}

// The release completes the press: the element the press would click is clicked.
bool click_pressed(element& e) {
  if (e.tag_is("option") || clickable_control(e)) return click_element(e);
  return is_enabled(e) && click_menu_item(e);
}

// Moves the hover to `now` (null: nothing under the mouse): leave to the old element, enter to the new one,
// the hover state on the new one and its ancestors only.
void set_hover(view& v, element* now) {
  const std::vector<element*> old = std::move(v.hover);
  v.hover.clear();
  for (element* at = now; at; at = at->parent()) {
    at->add_ref();
    v.hover.push_back(at);
  }
  for (element* e : old)
    if (std::find(v.hover.begin(), v.hover.end(), e) == v.hover.end()) e->state &= ~STATE_HOVER;
  for (element* e : v.hover) e->state |= STATE_HOVER;
  const auto route = [](element& e, UINT code, const HL_MOUSE_PARAMS& like) {
    HL_MOUSE_PARAMS p = like;
    p.code = code;
    p.target = to_handle(&e);
    route_event(e, HANDLE_MOUSE, p.code, &p);
  };
  HL_MOUSE_PARAMS p{};
  if (!old.empty() && old.front() != now && in_view(old.front(), v) && is_enabled(*old.front()))
    route(*old.front(), MOUSE_LEAVE, p);
  if (now && (old.empty() || old.front() != now) && in_view(now, v)) route(*now, MOUSE_ENTER, p);
  for (element* e : old) e->release();
}

void end_press(view& v) {
  if (!v.pressed) return;
  v.pressed->state &= ~STATE_ACTIVE;
  v.pressed->release();
  v.pressed = nullptr;
  if (GetCapture() == v.window()) ReleaseCapture();
}

UINT code_of(UINT message) {
  switch (message) {
    case WM_MOUSEMOVE: return MOUSE_MOVE;
    case WM_LBUTTONDOWN: return MOUSE_DOWN;
    case WM_LBUTTONUP: return MOUSE_UP;
    case WM_LBUTTONDBLCLK: return MOUSE_DCLICK;
    default: return MOUSE_WHEEL;
  }
}

// The record of `message` at `point` for the element under it.
HL_MOUSE_PARAMS record_of(view& v, element& under, UINT message, WPARAM wparam, POINT point) {
  HL_MOUSE_PARAMS p{code_of(message), to_handle(&under), point, 0, 0, point};
  if (const auto box = render::element_box(v, under, HL_BORDER_BOX))
    p.position = {point.x - box->left, point.y - box->top};
  if (wparam & MK_LBUTTON) p.button_state |= HL_MAIN_MOUSE_BUTTON;
  if (wparam & MK_RBUTTON) p.button_state |= HL_PROP_MOUSE_BUTTON;
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK)
    p.button_state |= HL_MAIN_MOUSE_BUTTON;
  if (message == k_mouse_wheel) p.button_state = static_cast<UINT>(static_cast<short>(HIWORD(wparam)) / k_wheel_notch);
  if (wparam & MK_CONTROL) p.key_state |= HL_CONTROL_KEY;
  if (wparam & MK_SHIFT) p.key_state |= HL_SHIFT_KEY;
  if (GetKeyState(VK_MENU) < 0) p.key_state |= HL_ALT_KEY;
  return p;
}

// A press nobody took: the focus to the control under it, and the press on what it would click (with the
// capture, so that the release comes back here). Answers whether a built-in control took it.
bool begin_press(view& v, element& under) {
  const HWND window = v.window();
  bool took = false;
  if (element* f = focus_target(under)) took = set_focus(v, f);
  if (view::find(window) != &v || !in_view(&under, v)) return took;
  element* target = press_target(under);
  target->add_ref();
  v.pressed = target;
  target->state |= STATE_ACTIVE;
  SetCapture(window);
  return took || target->tag_is("option") || clickable_control(*target);
}

// A release: it clicks the element pressed when it comes over the same one and nobody took it.
bool complete_press(view& v, element& under, bool taken) {
  element* pressed = v.pressed;
  v.pressed = nullptr;
  if (pressed) pressed->state &= ~STATE_ACTIVE;
  if (GetCapture() == v.window()) ReleaseCapture();
  bool took = false;
  if (!taken && pressed && in_view(&under, v) && in_view(pressed, v) && press_target(under) == pressed)
    took = click_pressed(*pressed);
  if (pressed) pressed->release();
  return took;
}

}  // namespace

bool is_mouse_message(UINT message) {
  return message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
         message == WM_LBUTTONDBLCLK || message == k_mouse_wheel || message == WM_CAPTURECHANGED;
}

bool handle_mouse_message(view& v, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CAPTURECHANGED) {
    // Another window took the capture: the press is over without a click.
    if (reinterpret_cast<HWND>(lparam) != v.window()) end_press(v);
    return false;
  }
  // A press gives the view's window the keyboard, so that keys reach the control it focuses.
  if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) && GetFocus() != v.window()) {
    const HWND window = v.window();
    SetFocus(window);
    if (view::find(window) != &v) return false;
  }
  POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  if (message == k_mouse_wheel) ScreenToClient(v.window(), &point);  // the wheel tells the screen point
  element* under = render::element_at(v, point);
  if (!under) under = v.root();
  const bool enabled = under && is_enabled(*under);
  // A view that went away under a handler is not touched again.
  const HWND window = v.window();
  const auto alive = [&] { return view::find(window) == &v; };
  if (under) under->add_ref();
  set_hover(v, enabled ? under : nullptr);
  bool handled = false;
  if (enabled && alive() && in_view(under, v)) {
    HL_MOUSE_PARAMS p = record_of(v, *under, message, wparam, point);
    handled = route_event(*under, HANDLE_MOUSE, p.code, &p);
    if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) && alive()) {
      end_press(v);
      if (!handled && in_view(under, v)) handled = begin_press(v, *under);
    } else if (message == WM_LBUTTONUP && alive()) {
      handled = complete_press(v, *under, handled) || handled;
    }
  } else if (message == WM_LBUTTONUP && alive()) {
    end_press(v);  // released over nothing that takes the mouse: the press is over without a click
  }
  if (under) under->release();
  return handled;
}

}  // namespace plx::htmlayout
