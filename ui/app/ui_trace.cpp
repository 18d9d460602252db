// The UI action trace: the line a click or a selection in an HTML window writes while the trace is on.
#include <initializer_list>
#include <string>

#include "ui/app/px_app.h"
#include "ui/window/element_lookup.h"
#include "ui/window/pxhtm_base.h"

using plx::ui::window::AttributeText;
using plx::ui::window::FirstSelected;
using plx::ui::window::Matches;

namespace {

constexpr UINT kButtonClickSinking = HL_SINKING | BUTTON_CLICK;
constexpr UINT kSelectionChangedHandled = HL_HANDLED | SELECT_SELECTION_CHANGED;

// The first of the attributes that the element has with a non-empty text; empty when none.
std::wstring FirstAttribute(HELEMENT element, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (std::wstring text = AttributeText(element, name); !text.empty()) return text;
  return {};
}

std::wstring ClickLine(HELEMENT target, bool menu_item) {
  UINT type = CTL_NO;
  HTMLayoutControlGetType(target, &type);
  if (type == CTL_CHECKBOX || type == CTL_RADIO) {
    const std::wstring name = FirstAttribute(target, {"RW", "px_command", "id", "name"});
    if (name.empty()) return {};
    UINT state = 0;
    HTMLayoutGetElementState(target, &state);
    return std::wstring(type == CTL_CHECKBOX ? L"{checkbox} " : L"{radiobutton} ") + name + L" (" +
           ((state & STATE_CHECKED) ? L"1" : L"0") + L")";
  }
  const std::wstring name = FirstAttribute(target, {"px_command", "id", "name"});
  if (name.empty()) return {};
  return (menu_item ? L"{menu item} " : L"{button} ") + name;
}

std::wstring SelectionLine(HELEMENT target) {
  HELEMENT parent = nullptr;
  if (target) HTMLayoutGetParentElement(target, &parent);
  std::wstring line = L"{combobox} " + FirstAttribute(parent, {"RW", "id", "class"});
  if (Matches(target, L"widget[type=\"select-dropdown\"], popup, select")) {
    if (HELEMENT option = FirstSelected(target, L"option:current")) {
      LPCWSTR value = nullptr;
      HTMLayoutGetAttributeByName(option, "value", &value);
      if (value) line += std::wstring(L" (") + value + L")";
    }
  }
  return line;
}

}  // namespace

void PxApp::TraceUiEvent(HELEMENT element, const HL_BEHAVIOR_EVENT_PARAMS& params) {
  HELEMENT target = params.target ? params.target : element;
  if (!target) return;
  std::wstring line;
  switch (params.code) {
    case kButtonClickSinking: line = ClickLine(target, false); break;
    case MENU_ITEM_CLICK: line = ClickLine(target, true); break;
    case kSelectionChangedHandled: line = SelectionLine(target); break;
    default: return;
  }
  if (line.empty()) return;
  // The page name of the window core that received the event.
  HWND window = nullptr;
  HTMLayoutGetElementHwnd(target, &window, TRUE);
  PxHtm_Base* core = PxHtm_Base::FromHwnd(window);
  const std::wstring page = core ? core->GetPageName() : std::wstring();
  TraceUiAction(L"[" + page + L"] " + line);
}
