// Focus and keys.
#include "platform/htmlayout/events/focus_keys.h"

#include <vector>

#include "platform/gui/messages/window_messages.h"
#include "platform/gui/windows/window_input.h"
#include "platform/htmlayout/controls/control_clicks.h"
#include "platform/htmlayout/controls/controls.h"
#include "platform/htmlayout/controls/edit_controls.h"
#include "platform/htmlayout/controls/menu_controls.h"
#include "platform/htmlayout/controls/select_controls.h"
#include "platform/htmlayout/events/event_routing.h"
#include "platform/htmlayout/module/api_checks.h"

namespace plx::htmlayout {

bool focusable(const element& e) {
  const UINT type = control_type(e);
  // The types left out here can still take the focus through `tabindex` or the focusable state.
  const bool candidate = (type != CTL_NO && type != CTL_FRAME && type != CTL_FRAMESET && type != CTL_PROGRESS &&
                          type != CTL_TOOLTIP) ||
                         e.find_attribute("tabindex") || (e.state & STATE_FOCUSABLE);
  return candidate && is_enabled(e) && is_visible(e);
}

namespace {

std::vector<element*> focus_order(view& v) {
  std::vector<element*> out;
  if (!v.root()) return out;
  std::vector<element*> stack{v.root()};
  while (!stack.empty()) {
    element* at = stack.back();
    stack.pop_back();
    if (focusable(*at)) out.push_back(at);
    const std::vector<element*> kids = at->children();
    // Pushed in reverse so that the first child is popped first: for kids A, B the stack gets B,
    // A, and A's whole subtree comes out before B.
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return out;
}

void route_focus(element& e, UINT code) {
  BOOL cancel = FALSE;
  HL_FOCUS_PARAMS p{code, to_handle(&e), FALSE, &cancel};
  // `p.code` goes by reference, so handlers see the sinking flag in the record as the route sets
  // and clears it.
  route_event(e, HANDLE_FOCUS, p.code, &p);
}

UINT key_state() {
  UINT state = 0;
  if (GetKeyState(VK_CONTROL) < 0) state |= HL_CONTROL_KEY;
  if (GetKeyState(VK_SHIFT) < 0) state |= HL_SHIFT_KEY;
  if (GetKeyState(VK_MENU) < 0) state |= HL_ALT_KEY;
  return state;
}

}  // namespace

// More than a getter: a focus element that was deleted or left the view is dropped here, its
// reference released, and no FOCUS_LOST is routed for it.
element* focus_of(view& v) {
  if (v.focus && (v.focus->deleted || v.focus->owner != &v)) {
    v.focus->state &= ~STATE_FOCUS;
    v.focus->release();
    v.focus = nullptr;
  }
  return v.focus;
}

bool set_focus(view& v, element* e) {
  element* old = focus_of(v);
  // Also covers null to null; no event goes out when nothing changes.
  if (old == e) return true;
  if (e && (e->owner != &v || !is_enabled(*e) || !is_visible(*e))) return false;
  if (old) {
    old->state &= ~(STATE_FOCUS | STATE_TABFOCUS);
    // Cleared before the event, so a handler asking for the focus meanwhile finds none; the
    // reference `v.focus` held keeps `old` alive until its release below.
    v.focus = nullptr;
    route_focus(*old, FOCUS_LOST);
    if (!old->deleted) select_lost_focus(*old);
    old->release();
  }
  if (e) {
    // This reference belongs to `v.focus`; the next focus change or `focus_of` releases it.
    e->add_ref();
    v.focus = e;
    e->state |= STATE_FOCUS;
    route_focus(*e, FOCUS_GOT);
  }
  return true;
}

void move_focus(view& v, bool backwards) {
  const std::vector<element*> order = focus_order(v);
  if (order.empty()) return;
  element* now = focus_of(v);
  // The list's size stands for "the focus is not in the list"; Tab then starts at the first
  // element and Shift+Tab at the last.
  std::size_t at = order.size();
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] == now) at = i;
  std::size_t next = 0;
  if (at == order.size()) next = backwards ? order.size() - 1 : 0;
  else next = backwards ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
  set_focus(v, order[next]);
  // Asked again because a focus handler may have moved the focus on; only an element that kept it
  // is marked as reached by Tab.
  if (focus_of(v) == order[next]) order[next]->state |= STATE_TABFOCUS;
}

bool handle_key_message(view& v, UINT message, WPARAM key) {
  element* target = focus_of(v);
  // Without a focus element the root hears the keys. Tab and menu keys still work then, while the
  // select, click and typing branches require the target to be the focus element.
  if (!target) target = v.root();
  if (!target) return false;
  const bool system = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
  const UINT code = message == WM_KEYDOWN || message == WM_SYSKEYDOWN ? KEY_DOWN
                    : message == WM_KEYUP || message == WM_SYSKEYUP   ? KEY_UP
                                                                      : KEY_CHAR;
  // Held because handlers may delete the target, which is read again after the route.
  target->add_ref();
  HL_KEY_PARAMS p{code, to_handle(target), static_cast<UINT>(key), key_state()};
  bool handled = is_enabled(*target) && route_event(*target, HANDLE_KEY, p.code, &p);
  // Enabled is tested again, as a handler may have disabled the target without taking the key.
  if (!handled && !system && !target->deleted && is_enabled(*target)) {
    const UINT type = control_type(*target);
    if (code == KEY_DOWN && key == VK_TAB) {
      move_focus(v, (p.key_state & HL_SHIFT_KEY) != 0);
      handled = true;
    } else if (code == KEY_DOWN && menu_key(v, focus_of(v), static_cast<UINT>(key))) {
      handled = true;
    } else if (code == KEY_DOWN && is_select(type) && target == focus_of(v) &&
               select_key(*target, static_cast<UINT>(key))) {
      handled = true;
    } else if (code == KEY_DOWN && (key == VK_RETURN || key == VK_SPACE) &&
               (type == CTL_BUTTON || (key == VK_SPACE && (type == CTL_CHECKBOX || type == CTL_RADIO))) &&
               target == focus_of(v)) {
      handled = click_element(*target);
    } else if (code == KEY_CHAR && takes_typing(*target, type) && target == focus_of(v)) {
      // For a character message `key` is the character itself, not a virtual key code as in the
      // key down branches.
      handled = type_character(*target, static_cast<wchar_t>(key));
    }
  }
  target->release();
  return handled;
}

}  // namespace plx::htmlayout
