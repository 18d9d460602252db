// Event routing.
#include "platform/htmlayout/events/event_routing.h"

#include <algorithm>
#include <vector>

#include "platform/htmlayout/module/api_checks.h"
#include "platform/htmlayout/styles/cascade.h"
#include "platform/htmlayout/styles/css_script.h"

namespace plx::htmlayout {

namespace {

bool still_attached(const std::vector<handler_entry>& list, const handler_entry& h) {
  return std::find(list.begin(), list.end(), h) != list.end();
}

// Group masks: the initialisation group (0) reaches every handler.
bool wants(const handler_entry& h, UINT group) { return group == HANDLE_INITIALIZATION || (h.mask & group) != 0; }

}  // namespace

bool call_handlers(element& e, UINT group, void* params, const element* target) {
  const std::vector<handler_entry> copy = e.handlers;
  for (const handler_entry& h : copy) {
    if ((e.deleted || (target && target->deleted)) && group != HANDLE_INITIALIZATION) return false;
    if (!wants(h, group) || !still_attached(e.handlers, h)) continue;
    if (h.proc(h.tag, to_handle(&e), group, params)) return true;
  }
  return false;
}

bool call_window_handlers(view& v, UINT group, void* params, element* e) {
  const std::vector<handler_entry> copy = v.window_handlers;
  for (const handler_entry& h : copy) {
    if (!wants(h, group) || !still_attached(v.window_handlers, h)) continue;
    if (h.proc(h.tag, to_handle(e), group, params)) return true;
  }
  return false;
}

bool route_event(element& target, UINT group, UINT& code, void* params) {
  // The path from the root to the target, held for the route.
  std::vector<element*> path;
  for (element* at = &target; at; at = at->parent()) {
    at->add_ref();
    path.push_back(at);
  }
  std::reverse(path.begin(), path.end());
  view* v = target.owner;
  // The window's handlers stand outside the root: first in the sinking phase, last in the bubbling one, and
  // told with HL_HANDLED of an event an element handled; each while the target is in its window's document.
  const auto window_hears = [&] { return v && !target.deleted && target.owner == v; };
  const UINT plain = code;
  code = plain | HL_SINKING;
  bool handled = window_hears() && call_window_handlers(*v, group, params, &target);
  const bool by_window = handled;
  // The route ends when its target is deleted on the way: an event about a deleted element reaches nobody.
  for (auto it = path.begin(); !handled && it != path.end(); ++it) {
    if (target.deleted) break;
    if (!(*it)->deleted) handled = call_handlers(**it, group, params, &target);
  }
  code = plain;
  for (auto it = path.rbegin(); !handled && !target.deleted && it != path.rend(); ++it)
    if (!(*it)->deleted) handled = call_handlers(**it, group, params, &target);
  if (!handled && window_hears()) {
    handled = call_window_handlers(*v, group, params, &target);
  } else if (handled && !by_window && window_hears()) {
    code = plain | HL_HANDLED;  // their answer changes nothing: the event is handled already
    call_window_handlers(*v, group, params, &target);
    code = plain;
  }
  for (element* at : path) at->release();
  return handled;
}

bool route_behavior_event(element& target, UINT code, element* source, UINT_PTR reason) {
  HL_BEHAVIOR_EVENT_PARAMS p{code, to_handle(&target), to_handle(source), reason};
  target.add_ref();
  const bool handled = route_event(target, HANDLE_BEHAVIOR_EVENT, p.code, &p);
  // A click nobody took runs the element's `click!` script, its own default action.
  if (!handled && code == BUTTON_CLICK && !target.deleted) run_click_script(target);
  target.release();
  return handled;
}

bool route_method_call(element& e, HL_METHOD_PARAMS* params) {
  e.add_ref();
  bool handled = call_handlers(e, HANDLE_METHOD_CALL, params);
  if (!handled && e.owner && !e.deleted) handled = call_window_handlers(*e.owner, HANDLE_METHOD_CALL, params, &e);
  e.release();
  return handled;
}

void attach_handler(element& e, const handler_entry& h) {
  if (still_attached(e.handlers, h)) return;
  e.handlers.push_back(h);
  HL_INIT_PARAMS p{BEHAVIOR_ATTACH};
  h.proc(h.tag, to_handle(&e), HANDLE_INITIALIZATION, &p);
}

bool detach_handler(element& e, const handler_entry& h) {
  auto it = std::find(e.handlers.begin(), e.handlers.end(), h);
  if (it == e.handlers.end()) return false;
  e.handlers.erase(it);
  HL_INIT_PARAMS p{BEHAVIOR_DETACH};
  h.proc(h.tag, to_handle(&e), HANDLE_INITIALIZATION, &p);
  return true;
}

void detach_all_handlers(element& e) {
  // Document order, then detached in reverse: children before parents.
  const std::vector<element*> order = held_in_document_order(e);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    while (!(*it)->handlers.empty()) detach_handler(**it, (*it)->handlers.back());
  }
  for (element* at : order) at->release();
}

void drop_content(element& e) {
  for (element* kid : e.children()) detach_all_handlers(*kid);
  for (element* kid : e.children()) {
    if (kid->owner) kid->owner->abandon(kid, true);
    else kid->deleted = true;
  }
  e.clear_content();
}

bool is_enabled(const element& e) {
  for (const element* at = &e; at; at = at->parent())
    if (element_state(*at) & STATE_DISABLED) return false;
  return true;
}

bool is_visible(const element& e, const element* stop) {
  if (e.owner) refresh_styles(*e.owner);
  return styled_visible(e, stop);
}

}  // namespace plx::htmlayout
