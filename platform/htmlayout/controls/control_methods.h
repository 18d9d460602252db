// The built-in controls' answers to the method calls that no behaviour took: DO_CLICK and the text selection
// of edits (TEXT_SELECTION_GET and SET, HL_TEXT_SELECTION_PARAMS). Get and set value reach the built-in
// control through HTMLayoutControlGetValue and SetValue only, as the callers' records of those methods may
// be the bare method header.
//
// Threading: the element's window's thread.
#pragma once

#include "platform/htmlayout.h"
#include "platform/htmlayout/tree/element.h"

namespace plx::htmlayout {

// HL_OK when the control answered, HL_OK_NOT_HANDLED for a method it has not (or a disabled element's click).
HLRESULT builtin_method(element& e, HL_METHOD_PARAMS* params);

}  // namespace plx::htmlayout
