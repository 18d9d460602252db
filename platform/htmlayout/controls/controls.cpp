// Control types and values.
#include "platform/htmlayout/controls/controls.h"

#include <cwchar>
#include <string>

#include "platform/base/wide.h"
#include "platform/htmlayout/controls/edit_controls.h"
#include "platform/htmlayout/controls/select_controls.h"

namespace plx::htmlayout {

namespace {

struct named_type {
  const char* name;
  UINT type;
};

// The names `input type` and `widget type` take.
constexpr named_type k_types[] = {
    {"text", CTL_EDIT},           {"password", CTL_PASSWORD},       {"number", CTL_NUMERIC},
    {"integer", CTL_NUMERIC},     {"checkbox", CTL_CHECKBOX},       {"radio", CTL_RADIO},
    {"button", CTL_BUTTON},       {"submit", CTL_BUTTON},           {"reset", CTL_BUTTON},
    {"decimal", CTL_DECIMAL},     {"currency", CTL_CURRENCY},       {"date", CTL_DATE},
    {"time", CTL_TIME},           {"masked", CTL_MASKED_EDIT},      {"hslider", CTL_SLIDER},
    {"vslider", CTL_SLIDER},      {"range", CTL_SLIDER},            {"hscrollbar", CTL_SCROLLBAR},
    {"vscrollbar", CTL_SCROLLBAR}, {"select", CTL_SELECT_SINGLE},   {"select-multiple", CTL_SELECT_MULTIPLE},
    {"select-dropdown", CTL_DD_SELECT}, {"textarea", CTL_TEXTAREA}, {"htmlarea", CTL_HTMLAREA},
    {"progress", CTL_PROGRESS},   {"menu-bar", CTL_MENUBAR},        {"menu", CTL_MENU},
    {"menu-button", CTL_MENUBUTTON}, {"tooltip", CTL_TOOLTIP},
};

UINT type_by_name(const element& e, UINT fallback) {
  const std::wstring* type = e.find_attribute("type");
  if (!type) return fallback;
  const std::string name = plx::platform::to_utf8(*type);
  for (const named_type& t : k_types)
    if (same_name(name, t.name)) return t.type;
  return fallback;
}

bool is_edit(UINT type) {
  return type == CTL_EDIT || type == CTL_PASSWORD || type == CTL_NUMERIC || type == CTL_DECIMAL ||
         type == CTL_CURRENCY || type == CTL_DATE || type == CTL_TIME || type == CTL_MASKED_EDIT;
}

void answer_string(element& e, HL_VALUE& out, std::wstring text) {
  e.value_text = std::move(text);
  out = {HL_T_STRING, 0, 0, e.value_text.c_str()};
}

}  // namespace

UINT control_type(const element& e) {
  if (e.tag_is("input")) return type_by_name(e, CTL_EDIT);
  if (e.tag_is("widget")) return type_by_name(e, CTL_NO);
  if (e.tag_is("button")) return CTL_BUTTON;
  if (e.tag_is("textarea")) return CTL_TEXTAREA;
  if (e.tag_is("select"))
    return e.find_attribute("multiple") ? CTL_SELECT_MULTIPLE : e.find_attribute("size") ? CTL_SELECT_SINGLE
                                                                                         : CTL_DD_SELECT;
  if (e.tag_is("progress")) return CTL_PROGRESS;
  if (e.tag_is("a")) return e.find_attribute("href") ? CTL_HYPERLINK : CTL_NO;
  if (e.tag_is("menu")) return CTL_MENU;
  if (e.tag_is("frame")) return CTL_FRAME;
  if (e.tag_is("frameset")) return CTL_FRAMESET;
  return CTL_NO;
}

void control_value(element& e, HL_VALUE& out) {
  const UINT type = control_type(e);
  if (type == CTL_CHECKBOX || type == CTL_RADIO) {
    out = {HL_T_BOOL, (e.state & STATE_CHECKED) ? 1 : 0, 0, nullptr};
  } else if (is_edit(type) || type == CTL_TEXTAREA) {
    answer_string(e, out, edit_text(e));
  } else if (type == CTL_HTMLAREA) {
    answer_string(e, out, e.inner_text());
  } else if (is_select(type)) {
    select_value(e, out);
  } else if (type == CTL_PROGRESS || type == CTL_SLIDER) {
    const std::wstring* value = e.find_attribute("value");
    out = {HL_T_FLOAT, 0, value ? std::wcstod(value->c_str(), nullptr) : 0.0, nullptr};
  } else if (e.held_type == HL_T_STRING) {
    answer_string(e, out, e.held_value);
  } else {
    out = {e.held_type, static_cast<INT>(e.held_number), e.held_number, nullptr};
  }
}

bool set_control_value(element& e, const HL_VALUE& value) {
  const UINT type = control_type(e);
  const auto number = [&value] { return value.type == HL_T_FLOAT ? value.float_value : value.int_value; };
  if (type == CTL_CHECKBOX || type == CTL_RADIO) {
    if (value.type != HL_T_BOOL && value.type != HL_T_INT) return false;
    e.state = value.int_value ? (e.state | STATE_CHECKED) : (e.state & ~STATE_CHECKED);
  } else if (is_edit(type) || type == CTL_TEXTAREA) {
    if (value.type != HL_T_STRING) return false;
    set_edit_text(e, value.string_value ? value.string_value : L"");
  } else if (is_select(type)) {
    return set_select_value(e, value);
  } else if (type == CTL_PROGRESS || type == CTL_SLIDER) {
    if (value.type != HL_T_INT && value.type != HL_T_FLOAT) return false;
    // The attribute reads as it would have been written: an integer without a fraction.
    e.set_attribute("value", value.type == HL_T_INT ? std::to_wstring(value.int_value) : std::to_wstring(number()));
  } else {
    e.held_type = value.type;
    e.held_number = number();
    e.held_value = value.type == HL_T_STRING && value.string_value ? value.string_value : L"";
  }
  return true;
}

}  // namespace plx::htmlayout
