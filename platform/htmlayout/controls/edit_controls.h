// Edits: text fields, passwords, numerics, decimal and currency fields, masked edits, text areas and the text
// of editable drop-downs. The text is the element's content (its inner text, which pages read) mirrored in
// its `value` attribute (an editable drop-down, whose content is its options: the attribute alone); before
// anything was typed or set it is the markup's `value`. Typing replaces the selection (the caret, at the
// end of the text unless the selection was set) with edit value changing before and edit value changed
// after each change; numerics take digits and a leading minus, decimal and currency fields also one ".";
// read-only fields take nothing.
//
// Threading: the element's window's thread.
#pragma once

#include <string>

#include "platform/htmlayout.h"
#include "platform/htmlayout/tree/element.h"

namespace plx::htmlayout {

// Whether a control of `type` (of element `e`) takes typing.
bool takes_typing(const element& e, UINT type);
std::wstring edit_text(const element& e);
// Replaces the text; the caret goes to its end.
void set_edit_text(element& e, const std::wstring& text);
// A typed character (backspace removes the selection or the character before the caret); answers whether
// the edit took it (a refused character is taken too: it changes nothing).
bool type_character(element& e, wchar_t c);
// The text selection methods, clamped to the text.
void get_text_selection(const element& e, HL_TEXT_SELECTION_PARAMS& out);
void set_text_selection(element& e, UINT start, UINT end);

}  // namespace plx::htmlayout
