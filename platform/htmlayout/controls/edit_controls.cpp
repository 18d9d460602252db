// Edits.
#include "platform/htmlayout/controls/edit_controls.h"

#include <algorithm>

#include "platform/gui/windows/window_input.h"
#include "platform/htmlayout/controls/controls.h"
#include "platform/htmlayout/controls/select_controls.h"
#include "platform/htmlayout/events/event_routing.h"

namespace plx::htmlayout {

namespace {

struct range {
  std::size_t start;
  std::size_t end;
};

range selection_of(const element& e, std::size_t length) {
  const std::size_t a = std::min(e.selection_start, length);
  const std::size_t b = std::min(e.selection_end, length);
  return {std::min(a, b), std::max(a, b)};
}

bool read_only(const element& e) { return (e.state & STATE_READONLY) || e.find_attribute("readonly"); }

// Whether `c` may stand at `at` in `text` (the selection already taken out) of a control of `type`.
bool accepts(UINT type, const std::wstring& text, std::size_t at, wchar_t c) {
  const bool numeric = type == CTL_NUMERIC || type == CTL_DECIMAL || type == CTL_CURRENCY;
  if (!numeric) return true;
  if (c >= L'0' && c <= L'9') return at > 0 || text.empty() || text[0] != L'-';
  if (c == L'-') return at == 0 && text.find(L'-') == std::wstring::npos;
  if (c == L'.')
    return type != CTL_NUMERIC && text.find(L'.') == std::wstring::npos && (at > 0 || text.empty() || text[0] != L'-');
  return false;
}

}  // namespace

bool takes_typing(const element& e, UINT type) {
  return type == CTL_EDIT || type == CTL_PASSWORD || type == CTL_NUMERIC || type == CTL_TEXTAREA ||
         type == CTL_DECIMAL || type == CTL_CURRENCY || type == CTL_MASKED_EDIT ||
         (type == CTL_DD_SELECT && is_editable_dropdown(e));
}

std::wstring edit_text(const element& e) {
  const std::wstring* value = e.find_attribute("value");
  if (control_type(e) != CTL_DD_SELECT && !e.content().empty()) return e.inner_text();
  return value ? *value : L"";
}

void set_edit_text(element& e, const std::wstring& text) {
  e.set_attribute("value", text);
  if (control_type(e) != CTL_DD_SELECT) {
    drop_content(e);
    if (!text.empty()) e.append_text(text);
  }
  e.selection_start = e.selection_end = static_cast<std::size_t>(-1);
}

bool type_character(element& e, wchar_t c) {
  const UINT type = control_type(e);
  if (c == L'\r' || c == L'\n') {
    if (type != CTL_TEXTAREA) return false;  // Enter is the dialog's
    c = L'\n';
  } else if (c < 0x20 && c != VK_BACK) {
    return false;  // other control characters are the dialog's (Tab, Escape)
  }
  if (read_only(e)) return true;
  std::wstring text = edit_text(e);
  const range sel = selection_of(e, text.size());
  std::size_t caret = sel.start;
  if (c == VK_BACK) {
    if (sel.start == sel.end && sel.start == 0) return true;
    caret = sel.start == sel.end ? sel.start - 1 : sel.start;
    text.erase(caret, sel.end - caret);
  } else {
    text.erase(sel.start, sel.end - sel.start);
    if (!accepts(type, text, sel.start, c)) return true;
    text.insert(sel.start, 1, c);
    ++caret;
  }
  e.add_ref();
  route_behavior_event(e, EDIT_VALUE_CHANGING, &e, 0);
  if (!e.deleted) {
    set_edit_text(e, text);
    e.selection_start = e.selection_end = caret;
    route_behavior_event(e, EDIT_VALUE_CHANGED, &e, 0);
  }
  e.release();
  return true;
}

void get_text_selection(const element& e, HL_TEXT_SELECTION_PARAMS& out) {
  const range sel = selection_of(e, edit_text(e).size());
  out.selection_start = static_cast<UINT>(sel.start);
  out.selection_end = static_cast<UINT>(sel.end);
}

void set_text_selection(element& e, UINT start, UINT end) {
  const std::size_t length = edit_text(e).size();
  e.selection_start = std::min<std::size_t>(start, length);
  e.selection_end = std::min<std::size_t>(end, length);
}

}  // namespace plx::htmlayout
