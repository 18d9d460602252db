// Selects.
#include "platform/htmlayout/controls/select_controls.h"

#include <optional>
#include <string>

#include "platform/gui/windows/window_input.h"
#include "platform/htmlayout/controls/controls.h"
#include "platform/htmlayout/controls/popups.h"
#include "platform/htmlayout/events/event_routing.h"
#include "platform/htmlayout/events/focus_keys.h"

namespace plx::htmlayout {

namespace {

std::wstring option_value(const element& option) {
  const std::wstring* value = option.find_attribute("value");
  return value ? *value : option.inner_text();
}

// An option can be chosen while its drop-down's popup is closed (the arrows, set value, a click by code), so
// the popup's own hiding does not count.
bool usable(element& select, const element& option) {
  return is_enabled(option) && is_visible(option, popup_of(select));
}

long index_of(const std::vector<element*>& options, const element* option) {
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i] == option) return static_cast<long>(i);
  return -1;
}

// Makes `option` (null: none) the one current option; answers whether that changed anything.
bool make_current(element& select, element* option) {
  bool changed = false;
  for (element* at : options_of(select)) {
    const bool want = at == option;
    if (want != ((at->state & STATE_CURRENT) != 0)) changed = true;
    at->state = want ? (at->state | STATE_CURRENT) : (at->state & ~STATE_CURRENT);
  }
  return changed;
}

// The usable option `step` places after (or before) the current one, staying at the ends; with no current
// option the first (or the last).
element* neighbour(element& select, int step) {
  std::vector<element*> options;
  for (element* o : options_of(select))
    if (usable(select, *o)) options.push_back(o);
  if (options.empty()) return nullptr;
  const long at = index_of(options, current_option(select));
  if (at < 0) return step > 0 ? options.front() : options.back();
  const long next = at + step;
  if (next < 0 || next >= static_cast<long>(options.size())) return options[at];
  return options[next];
}

bool is_open(element& dropdown) { return (popup_of(dropdown)->state & STATE_POPUP) != 0; }

void selection_changed(element& select, element* option) {
  route_behavior_event(select, SELECT_SELECTION_CHANGED, option ? option : &select, 0);
}

// An editable drop-down's text follows the chosen option.
void take_option_text(element& select, element* option) {
  if (is_editable_dropdown(select) && option) select.set_attribute("value", option_value(*option));
}

// Hides an open drop-down's popup: `commit` keeps the current option (selection changed when it differs from
// the one the popup opened with); otherwise that one is put back.
void close_dropdown(element& dropdown, bool commit) {
  if (!is_open(dropdown)) return;
  const std::vector<element*> options = options_of(dropdown);
  const long origin = dropdown.popup_origin;
  element* before = origin >= 0 && origin < static_cast<long>(options.size()) ? options[origin] : nullptr;
  dropdown.popup_origin = -1;
  if (!commit) make_current(dropdown, before);
  element* chosen = current_option(dropdown);
  if (commit) take_option_text(dropdown, chosen);
  dropdown.add_ref();
  if (chosen) chosen->add_ref();  // the dismissed handlers may change the tree
  hide_popup(*popup_of(dropdown));
  if (commit && chosen != before && !dropdown.deleted) selection_changed(dropdown, chosen);
  if (chosen) chosen->release();
  dropdown.release();
}

// The caller holds `dropdown`; focus handlers may change the tree, so the popup is found after them.
void open_dropdown(element& dropdown) {
  if (dropdown.owner) set_focus(*dropdown.owner, &dropdown);
  if (dropdown.deleted) return;
  dropdown.popup_origin = index_of(options_of(dropdown), current_option(dropdown));
  open_popup(dropdown, *popup_of(dropdown));
}

std::optional<std::wstring> text_of_value(const HL_VALUE& value) {
  if (value.type == HL_T_STRING) return std::wstring(value.string_value ? value.string_value : L"");
  if (value.type == HL_T_INT) return std::to_wstring(value.int_value);
  return std::nullopt;
}

}  // namespace

bool is_select(UINT type) { return type == CTL_SELECT_SINGLE || type == CTL_SELECT_MULTIPLE || type == CTL_DD_SELECT; }

std::vector<element*> options_of(const element& select) {
  std::vector<element*> out;
  std::vector<element*> stack;
  const std::vector<element*> top = select.children();
  stack.insert(stack.end(), top.rbegin(), top.rend());
  while (!stack.empty()) {
    element* at = stack.back();
    stack.pop_back();
    if (at->tag_is("option")) out.push_back(at);
    if (at->document_root || is_select(control_type(*at))) continue;
    const std::vector<element*> kids = at->children();
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return out;
}

element* current_option(const element& select) {
  for (element* o : options_of(select))
    if (o->state & STATE_CURRENT) return o;
  return nullptr;
}

element* popup_of(element& dropdown) {
  for (element* kid : dropdown.children())
    if (kid->tag_is("popup")) return kid;
  return &dropdown;
}

bool is_editable_dropdown(const element& e) {
  return control_type(e) == CTL_DD_SELECT && e.find_attribute("editable");
}

void take_initial_state(element& e) {
  const UINT type = control_type(e);
  if ((type == CTL_CHECKBOX || type == CTL_RADIO) && e.find_attribute("checked")) e.state |= STATE_CHECKED;
  if (!e.tag_is("option") || !e.find_attribute("selected")) return;
  element* select = e.parent();
  while (select && !select->document_root && !is_select(control_type(*select))) select = select->parent();
  if (!select || !is_select(control_type(*select))) return;
  if (control_type(*select) == CTL_SELECT_MULTIPLE) {
    e.state |= STATE_CHECKED;
  } else {
    make_current(*select, &e);
  }
}

bool click_option(element& e) {
  element* at = &e;
  while (at && !at->tag_is("option") && !at->document_root) at = at->parent();
  if (!at || !at->tag_is("option")) return false;
  element& option = *at;
  at = option.parent();
  while (at && !at->document_root && !is_select(control_type(*at))) at = at->parent();
  if (!at || !is_select(control_type(*at))) return false;
  element& select = *at;
  if (!usable(select, option)) return true;
  const UINT type = control_type(select);
  select.add_ref();
  if (type == CTL_DD_SELECT && is_open(select)) {
    make_current(select, &option);
    close_dropdown(select, true);
  } else if (type == CTL_SELECT_MULTIPLE) {
    option.state ^= STATE_CHECKED;
    make_current(select, &option);
    selection_changed(select, &option);
  } else if (make_current(select, &option)) {
    take_option_text(select, &option);
    selection_changed(select, &option);
  }
  select.release();
  return true;
}

void click_dropdown(element& dropdown) {
  if (is_open(dropdown)) close_dropdown(dropdown, true);
  else open_dropdown(dropdown);
}

void select_lost_focus(element& e) {
  if (control_type(e) == CTL_DD_SELECT) close_dropdown(e, false);
}

bool select_key(element& select, UINT key) {
  const UINT type = control_type(select);
  const bool open = type == CTL_DD_SELECT && is_open(select);
  if (key == VK_UP || key == VK_DOWN) {
    element* next = neighbour(select, key == VK_UP ? -1 : 1);
    if (!next) return true;
    select.add_ref();
    if (make_current(select, next)) {
      if (open) {
        route_behavior_event(*next, MENU_ITEM_ACTIVE, &select, 0);
      } else {
        take_option_text(select, next);
        selection_changed(select, next);
      }
    }
    select.release();
    return true;
  }
  if (open && (key == VK_RETURN || key == VK_ESCAPE)) {
    close_dropdown(select, key == VK_RETURN);
    return true;
  }
  if (type == CTL_SELECT_MULTIPLE && key == VK_SPACE) {
    element* current = current_option(select);
    if (!current || !usable(select, *current)) return true;
    current->state ^= STATE_CHECKED;
    selection_changed(select, current);
    return true;
  }
  return false;
}

void select_value(element& select, HL_VALUE& out) {
  const std::wstring* text = is_editable_dropdown(select) ? select.find_attribute("value") : nullptr;
  element* option = current_option(select);
  if (!text && !option) {
    out = {HL_T_UNDEFINED, 0, 0, nullptr};
    return;
  }
  select.value_text = text ? *text : option_value(*option);
  out = {HL_T_STRING, 0, 0, select.value_text.c_str()};
}

bool set_select_value(element& select, const HL_VALUE& value) {
  const std::optional<std::wstring> text = text_of_value(value);
  if (!text) return false;
  element* match = nullptr;
  for (element* o : options_of(select))
    if (option_value(*o) == *text) {
      match = o;
      break;
    }
  if (is_editable_dropdown(select)) {
    select.set_attribute("value", *text);
  } else if (!match) {
    return false;
  }
  make_current(select, match);
  if (match && control_type(select) == CTL_SELECT_MULTIPLE)
    for (element* o : options_of(select))
      o->state = o == match ? (o->state | STATE_CHECKED) : (o->state & ~STATE_CHECKED);
  return true;
}

}  // namespace plx::htmlayout
