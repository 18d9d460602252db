// Selects: single and multiple lists and drop-downs (`select`, `widget type="select..."`) over their `option`
// descendants. A single list and a drop-down have one current option (:current); a multiple list's current
// option is where the keyboard is and its checked options (:checked) are the chosen ones. A drop-down's
// options sit in its `popup` (a `select` without one is its own popup): a click opens the popup (popup
// request, then the popup state and popup ready), arrows move the current option (menu item active from
// it), and choosing one (a click or Enter) hides the popup (popup dismissed) and raises selection changed
// when the choice differs from the one the popup opened with; Escape (or the focus leaving) hides it and
// puts that one back. An `editable` drop-down also holds a text (its `value` attribute) that typing edits
// and choosing replaces.
//
// Threading: the element's window's thread.
#pragma once

#include <vector>

#include "platform/htmlayout.h"
#include "platform/htmlayout/tree/element.h"

namespace plx::htmlayout {

bool is_select(UINT type);
// The options of `select` in document order (not those of a select nested in it, nor a frame's).
std::vector<element*> options_of(const element& select);
element* current_option(const element& select);
// The drop-down's popup (`select` without a `popup` child: itself).
element* popup_of(element& dropdown);
bool is_editable_dropdown(const element& e);

// The markup's initial choice, once, when `e` first gets its style: an `option` with `selected` becomes its
// single list's or drop-down's current option (a multiple list's checked one); a check box or radio with
// `checked` is checked. No event is raised.
void take_initial_state(element& e);
// A click of an option of a select (or of an element inside one); false when `e` is in none.
bool click_option(element& e);
// A click of a drop-down itself toggles its popup.
void click_dropdown(element& dropdown);
// A drop-down losing the focus hides its popup as Escape does; other elements are left alone.
void select_lost_focus(element& e);
// A key down at a focused select; answers whether the select took it.
bool select_key(element& select, UINT key);

// The current option's `value`, else its text (an editable drop-down: its text); undefined without one.
void select_value(element& select, HL_VALUE& out);
// Makes the option whose value (else text) equals `value` current; false, changing nothing, when there is
// none (an editable drop-down takes any text).
bool set_select_value(element& select, const HL_VALUE& value);

}  // namespace plx::htmlayout
