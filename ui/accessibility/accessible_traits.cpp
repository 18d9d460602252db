// The role table, first matching rule wins, and the state bits of the element's engine state.
#include "ui/accessibility/accessible_traits.h"

#include <cctype>
#include <string>

#include "platform/gui/messages/window_responsiveness.h"
#include "platform/gui/windows/window_tree.h"
#include "ui/window/element_lookup.h"

namespace plx::ui::accessibility {

namespace {

using plx::ui::window::AttributeText;
using plx::ui::window::InnerText;
using plx::ui::window::Matches;

bool HasAttribute(HELEMENT element, const char* name) {
  LPCWSTR value = nullptr;
  return HTMLayoutGetAttributeByName(element, name, &value) == HL_OK && value;
}

UINT ControlType(HELEMENT element) {
  UINT type = CTL_NO;
  if (!element || HTMLayoutControlGetType(element, &type) != HL_OK) return CTL_NO;
  return type;
}

UINT StateOf(HELEMENT element) {
  UINT state = 0;
  HTMLayoutGetElementState(element, &state);
  return state;
}

// The role of a control type; -1 for a type the table does not name.
LONG ControlRole(UINT type) {
  switch (type) {
    case CTL_EDIT: case CTL_NUMERIC: case CTL_TEXTAREA: case CTL_HTMLAREA: case CTL_PASSWORD:
    case CTL_DECIMAL: case CTL_CURRENCY: return ROLE_SYSTEM_TEXT;
    case CTL_BUTTON: return ROLE_SYSTEM_PUSHBUTTON;
    case CTL_CHECKBOX: return ROLE_SYSTEM_CHECKBUTTON;
    case CTL_RADIO: return ROLE_SYSTEM_RADIOBUTTON;
    case CTL_SELECT_SINGLE: case CTL_SELECT_MULTIPLE: return ROLE_SYSTEM_LIST;
    case CTL_DD_SELECT: return ROLE_SYSTEM_COMBOBOX;
    case CTL_PROGRESS: return ROLE_SYSTEM_PROGRESSBAR;
    case CTL_SLIDER: return ROLE_SYSTEM_SLIDER;
    case CTL_SCROLLBAR: return ROLE_SYSTEM_SCROLLBAR;
    case CTL_HYPERLINK: return ROLE_SYSTEM_LINK;
    case CTL_MENUBAR: return ROLE_SYSTEM_MENUBAR;
    case CTL_MENU: return ROLE_SYSTEM_MENUPOPUP;
    case CTL_MENUBUTTON: return ROLE_SYSTEM_BUTTONDROPDOWN;
    case CTL_FRAME: return 0;
    case CTL_FRAMESET: return ROLE_SYSTEM_PANE;
    case CTL_TOOLTIP: return ROLE_SYSTEM_TOOLTIP;
    default: return -1;
  }
}

// The role an attribute "role" names; -1 for another value (the rules below it decide).
LONG NamedRole(const std::wstring& role) {
  struct named {
    const wchar_t* name;
    LONG role;
  };
  static constexpr named kRoles[] = {
      {L"menubar", ROLE_SYSTEM_MENUBAR},     {L"option", ROLE_SYSTEM_LISTITEM},
      {L"statusbar", ROLE_SYSTEM_STATUSBAR}, {L"toolbar", ROLE_SYSTEM_TOOLBAR},
      {L"panel", ROLE_SYSTEM_PANE},          {L"group", ROLE_SYSTEM_GROUPING},
      {L"menu-item", ROLE_SYSTEM_MENUITEM},  {L"dialog", ROLE_SYSTEM_DIALOG},
      {L"page-tab", ROLE_SYSTEM_PAGETAB},    {L"page-tab-list", ROLE_SYSTEM_PAGETABLIST},
      {L"text", ROLE_SYSTEM_STATICTEXT},
  };
  for (const named& n : kRoles)
    if (role == n.name) return n.role;
  return -1;
}

bool IsTextTag(HELEMENT element) {
  LPCSTR tag = nullptr;
  if (HTMLayoutGetElementType(element, &tag) != HL_OK || !tag) return false;
  std::string lower(tag);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "p" || lower == "li" || lower == "h1" || lower == "h2";
}

}  // namespace

bool IsRoot(HELEMENT element) {
  HELEMENT parent = nullptr;
  return element && HTMLayoutGetParentElement(element, &parent) == HL_OK && !parent;
}

bool WindowHasKeyboardFocus(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  if (!window || thread == 0 || !GetGUIThreadInfo(thread, &info) || !info.hwndFocus) return false;
  return info.hwndFocus == window || IsChild(window, info.hwndFocus);
}

LONG GetAccessibleRole(HELEMENT element) {
  if (!element) return 0;
  if (Matches(element, L".taskbar")) return ROLE_SYSTEM_MENUBAR;
  if (Matches(element, L".taskbar .sub_menu")) return ROLE_SYSTEM_MENUPOPUP;
  if (Matches(element, L".taskbar .sub_menu .item")) return ROLE_SYSTEM_MENUITEM;
  if (Matches(element, L".px_combobox") || Matches(element, L"[name=\"popup\"]")) return ROLE_SYSTEM_COMBOBOX;
  if (Matches(element, L".list > table > tr > th")) return ROLE_SYSTEM_COLUMN;
  if (HasAttribute(element, "href")) return ROLE_SYSTEM_LINK;
  if (const LONG role = ControlRole(ControlType(element)); role >= 0) return role;
  if (Matches(element, L"menu li")) {
    HELEMENT parent = nullptr;
    HTMLayoutGetParentElement(element, &parent);
    if (ControlType(parent) == CTL_MENU) return ROLE_SYSTEM_MENUITEM;
  }
  if (Matches(element, L".path") || Matches(element, L".txt")) return ROLE_SYSTEM_STATICTEXT;
  if (const LONG role = NamedRole(AttributeText(element, "role")); role >= 0) return role;
  if (StateOf(element) & STATE_POPUP) return ROLE_SYSTEM_MENUPOPUP;
  if (HasAttribute(element, "px_command")) return ROLE_SYSTEM_PUSHBUTTON;
  if (HasAttribute(element, "IDS")) return ROLE_SYSTEM_STATICTEXT;
  if (Matches(element, L"#caption")) return ROLE_SYSTEM_TITLEBAR;
  if (Matches(element, L"widget[type=\"select-dropdown\"] option") || Matches(element, L"select option"))
    return ROLE_SYSTEM_MENUITEM;
  if (Matches(element, L".edit_cur_item")) return ROLE_SYSTEM_TEXT;
  if (IsTextTag(element) && !InnerText(element).empty()) return ROLE_SYSTEM_STATICTEXT;
  return 0;
}

LONG GetAccessibleState(HELEMENT element) {
  if (!element) return 0;
  const UINT state = StateOf(element);
  LONG bits = 0;
  if (IsRoot(element)) bits |= STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
  HWND window = nullptr;
  HTMLayoutGetElementHwnd(element, &window, FALSE);
  if ((state & STATE_FOCUS) && WindowHasKeyboardFocus(window)) bits |= STATE_SYSTEM_FOCUSED;
  if (state & STATE_LINK) bits |= STATE_SYSTEM_LINKED;
  if (state & STATE_ACTIVE) bits |= STATE_SYSTEM_PRESSED;
  if (state & STATE_VISITED) bits |= STATE_SYSTEM_TRAVERSED;
  if (state & STATE_CURRENT) bits |= STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED;
  if (state & STATE_CHECKED) bits |= STATE_SYSTEM_SELECTED | STATE_SYSTEM_CHECKED;
  if (state & STATE_READONLY) bits |= STATE_SYSTEM_READONLY;
  if (state & STATE_EXPANDED) bits |= STATE_SYSTEM_EXPANDED;
  if (state & STATE_COLLAPSED) bits |= STATE_SYSTEM_COLLAPSED;
  if (state & STATE_FOCUSABLE) bits |= STATE_SYSTEM_FOCUSABLE;
  BOOL enabled = TRUE, visible = TRUE;
  HTMLayoutIsElementEnabled(element, &enabled);
  HTMLayoutIsElementVisible(element, &visible);
  if (!enabled) bits |= STATE_SYSTEM_UNAVAILABLE;
  if (!visible) bits |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
  return bits;
}

}  // namespace plx::ui::accessibility
