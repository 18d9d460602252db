// Built-in clicks.
#include "platform/htmlayout/controls/control_clicks.h"

#include <vector>

#include "platform/htmlayout/controls/controls.h"
#include "platform/htmlayout/controls/menu_controls.h"
#include "platform/htmlayout/controls/select_controls.h"
#include "platform/htmlayout/events/event_routing.h"

namespace plx::htmlayout {

namespace {

void uncheck_group(element& radio) {
  const std::wstring* name = radio.find_attribute("name");
  if (!name) return;
  std::vector<element*> stack{const_cast<element*>(document_of(&radio))};
  while (!stack.empty()) {
    element* at = stack.back();
    stack.pop_back();
    if (at != &radio && control_type(*at) == CTL_RADIO) {
      const std::wstring* other = at->find_attribute("name");
      if (other && *other == *name) at->state &= ~STATE_CHECKED;
    }
    if (at->document_root && at != document_of(&radio)) continue;  // another document's radios
    const std::vector<element*> kids = at->children();
    stack.insert(stack.end(), kids.begin(), kids.end());
  }
}

}  // namespace

bool click_element(element& e) {
  if (!is_enabled(e)) return false;
  e.add_ref();
  const UINT type = control_type(e);
  // Selects and menus raise their own events in place of the click.
  if (type == CTL_DD_SELECT) {
    click_dropdown(e);
  } else if (type == CTL_MENUBUTTON) {
    click_menu_button(e);
  } else if (!click_option(e) && !click_menu_item(e)) {
    if (type == CTL_CHECKBOX) {
      e.state ^= STATE_CHECKED;
      route_behavior_event(e, BUTTON_STATE_CHANGED, &e, 0);
    } else if (type == CTL_RADIO && !(e.state & STATE_CHECKED)) {
      uncheck_group(e);
      e.state |= STATE_CHECKED;
      route_behavior_event(e, BUTTON_STATE_CHANGED, &e, 0);
    }
    if (!e.deleted) route_behavior_event(e, BUTTON_CLICK, &e, 0);
  }
  e.release();
  return true;
}

}  // namespace plx::htmlayout
