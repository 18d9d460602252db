// Built-in controls: the control type of an element from its tag and `type` attribute (never from CSS),
// and the typed values of get and set value for each kind of control.
//
// Threading: the element's window's thread.
#pragma once

#include "platform/htmlayout.h"
#include "platform/htmlayout/tree/element.h"

namespace plx::htmlayout {

UINT control_type(const element& e);
// The built-in control's value; `out.string_value` points into the element.
void control_value(element& e, HL_VALUE& out);
// Sets the built-in control's value; false for a value of a type the control cannot take.
bool set_control_value(element& e, const HL_VALUE& value);

}  // namespace plx::htmlayout
