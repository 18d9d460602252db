// Popups.
#include "platform/htmlayout/controls/popups.h"

#include <vector>

#include "platform/htmlayout/events/event_routing.h"

namespace plx::htmlayout {

bool show_popup(element& popup, element* anchor) {
  if (popup.state & STATE_POPUP) return false;
  popup.state |= STATE_POPUP;
  route_behavior_event(popup, POPUP_READY, anchor, 0);
  return true;
}

void open_popup(element& owner, element& popup) {
  if (popup.state & STATE_POPUP) return;
  owner.add_ref();
  popup.add_ref();
  route_behavior_event(owner, POPUP_REQUEST, &popup, 0);
  if (!owner.deleted && !popup.deleted) show_popup(popup, &owner);
  popup.release();
  owner.release();
}

bool hide_popup(element& popup) {
  if (!(popup.state & STATE_POPUP)) return false;
  popup.state &= ~STATE_POPUP;
  route_behavior_event(popup, POPUP_DISMISSED, &popup, 0);
  return true;
}

element* shown_popup(view& v) {
  element* found = nullptr;
  if (!v.root()) return found;
  std::vector<element*> stack{v.root()};
  while (!stack.empty()) {
    element* at = stack.back();
    stack.pop_back();
    if (at->state & STATE_POPUP) found = at;
    const std::vector<element*> kids = at->children();
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return found;
}

}  // namespace plx::htmlayout
