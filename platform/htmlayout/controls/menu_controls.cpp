// Menus.
#include "platform/htmlayout/controls/menu_controls.h"

#include <vector>

#include "platform/gui/windows/window_input.h"
#include "platform/htmlayout/controls/control_clicks.h"
#include "platform/htmlayout/controls/controls.h"
#include "platform/htmlayout/controls/popups.h"
#include "platform/htmlayout/controls/select_controls.h"
#include "platform/htmlayout/events/event_routing.h"

namespace plx::htmlayout {

namespace {

bool is_menu(const element& e) {
  const UINT type = control_type(e);
  if (type == CTL_MENU || type == CTL_MENUBAR) return true;
  return e.tag_is("popup") && !(e.parent() && is_select(control_type(*e.parent())));  // a drop-down's is its select's
}

bool is_item(const element& e) {
  return e.parent() && is_menu(*e.parent()) && control_type(e) == CTL_NO && !e.tag_is("option");
}

std::vector<element*> items_of(const element& menu) {
  std::vector<element*> out;
  for (element* kid : menu.children())
    if (is_item(*kid) && is_enabled(*kid) && is_visible(*kid)) out.push_back(kid);
  return out;
}

element* sub_menu(const element& item) {
  for (element* kid : item.children())
    if (kid->tag_is("menu") || kid->tag_is("popup")) return kid;
  return nullptr;
}

// Moves the menu's current item by `step`, wrapping around; menu item active from the new one.
void move_current(element& menu, int step) {
  const std::vector<element*> items = items_of(menu);
  if (items.empty()) return;
  long at = -1;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i]->state & STATE_CURRENT) at = static_cast<long>(i);
  const long count = static_cast<long>(items.size());
  const long next = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
  for (element* kid : menu.children()) kid->state &= ~STATE_CURRENT;
  items[next]->state |= STATE_CURRENT;
  route_behavior_event(*items[next], MENU_ITEM_ACTIVE, &menu, 0);
}

}  // namespace

bool click_menu_item(element& e) {
  // The nearest item, unless a control nearer to `e` owns the click.
  element* item = &e;
  while (item && !is_item(*item) && control_type(*item) == CTL_NO && !item->document_root) item = item->parent();
  if (!item || !is_item(*item)) return false;
  if (element* sub = sub_menu(*item)) {
    open_popup(*item, *sub);
    return true;
  }
  // The shown popups around the item, innermost first, held while the click runs.
  std::vector<element*> shown;
  for (element* at = item->parent(); at && !at->document_root; at = at->parent())
    if (at->state & STATE_POPUP) {
      at->add_ref();
      shown.push_back(at);
    }
  route_behavior_event(*item, MENU_ITEM_CLICK, item, 0);
  for (element* popup : shown) {
    if (!popup->deleted) hide_popup(*popup);
    popup->release();
  }
  return true;
}

void click_menu_button(element& button) {
  element* popup = sub_menu(button);
  if (!popup) return;
  if (popup->state & STATE_POPUP) hide_popup(*popup);
  else open_popup(button, *popup);
}

bool menu_key(view& v, element* focus, UINT key) {
  element* menu = shown_popup(v);
  if (menu && !is_menu(*menu)) return false;  // a drop-down's popup: its select has the keys
  if (!menu && focus && is_menu(*focus)) menu = focus;
  if (!menu) return false;
  const bool bar = control_type(*menu) == CTL_MENUBAR;
  const UINT back = bar ? VK_LEFT : VK_UP;
  const UINT forth = bar ? VK_RIGHT : VK_DOWN;
  if (key == back || key == forth) {
    move_current(*menu, key == back ? -1 : 1);
    return true;
  }
  if (key == VK_RETURN) {
    for (element* item : items_of(*menu))
      if (item->state & STATE_CURRENT) return click_element(*item);
    return false;
  }
  if (key == VK_ESCAPE && (menu->state & STATE_POPUP)) return hide_popup(*menu);
  return false;
}

}  // namespace plx::htmlayout
