// The window-level behaviour events: clicks into commands, condition updates, popups and menus.
#include <cwchar>
#include <string>

#include "ui/app/px_app.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/window/element_lookup.h"
#include "ui/window/pxhtm_base.h"

using plx::ui::window::AttributeText;
using plx::ui::window::Matches;
using plx::ui::window::UidOf;

namespace {

// The engine combines phase flags with the event code, so these values are switch cases of their
// own: a plain SELECT_SELECTION_CHANGED does not match the handled variant.
constexpr UINT kSelectionChangedHandled = HL_HANDLED | SELECT_SELECTION_CHANGED;
constexpr UINT kMenuItemClickSinking = HL_SINKING | MENU_ITEM_CLICK;
constexpr UINT kContextMenuSetupSinking = HL_SINKING | CONTEXT_MENU_SETUP;
// EVENT_SYSTEM_MENUPOPUPSTART and EVENT_SYSTEM_MENUPOPUPEND.
constexpr DWORD kMenuPopupStart = 0x0006;
constexpr DWORD kMenuPopupEnd = 0x0007;

// The owner element a framework popup names by the UID in its attribute "p" (never an address: markup can
// write the attribute); null when the value is no number or names no live element of the window.
HELEMENT PopupOwner(HWND window, HELEMENT popup) {
  const std::wstring text = AttributeText(popup, "p");
  wchar_t* end = nullptr;
  const unsigned long uid = std::wcstoul(text.c_str(), &end, 10);
  // "12" names the element with UID 12. "12x" is refused because end stops on the x, and "0",
  // which HandlePopupDismissed writes to cut the link, counts as no owner.
  if (text.empty() || *end != L'\0' || uid == 0 || uid > 0xFFFFFFFFul) return nullptr;
  HELEMENT owner = nullptr;
  HTMLayoutGetElementByUID(window, static_cast<UINT>(uid), &owner);
  return owner != popup ? owner : nullptr;
}

}  // namespace

// A true result marks the event as handled. The cases that only update conditions, accessible
// objects or focus return FALSE, so the event goes on to other handlers.
BOOL PxHtm_Base::HandleBehaviorEvent(HELEMENT element, HL_BEHAVIOR_EVENT_PARAMS& params) {
  if (PxApp* app = PxApp::Current(); app && app->UiTraceOn()) app->TraceUiEvent(element, params);
  switch (params.code) {
    case BUTTON_CLICK:
    case MENU_ITEM_CLICK: return HandleClick(params);
    case BUTTON_STATE_CHANGED:
    case EDIT_VALUE_CHANGED:
    case SELECT_SELECTION_CHANGED:
    case UI_STATE_CHANGED: {
      HELEMENT root = nullptr;
      HTMLayoutGetRootElement(GetHwnd(), &root);
      // The evaluation starts at the root and not at the control that changed, so conditions
      // elsewhere on the page follow the change too.
      if (root) EvaluateConditions(root, true);
      return FALSE;
    }
    case POPUP_READY:
      // As in InitDocument, the objects are refreshed before the event, so that a client reacting
      // to it finds the popup's elements.
      RefreshAccessibleObjects();
      NotifyWinEvent(kMenuPopupStart, GetHwnd(), static_cast<LONG>(UidOf(params.target)), 0);
      return FALSE;
    case POPUP_DISMISSED:
      RefreshAccessibleObjects();
      NotifyWinEvent(kMenuPopupEnd, GetHwnd(), static_cast<LONG>(UidOf(params.target)), 0);
      return HandlePopupDismissed(params);
    case MENU_ITEM_ACTIVE:
    case kSelectionChangedHandled: FocusMenuItem(params); return FALSE;
    // Taken while the click is still sinking. A combo box item is finished here and does not also
    // arrive at HandleClick as a plain MENU_ITEM_CLICK, where its id would be run as a command.
    case kMenuItemClickSinking: return HandleComboItemClick(params);
    case kContextMenuSetupSinking:
      if (Matches(element, L"#behavior_edit_menu")) Localize(element);
      return FALSE;
    default: return FALSE;
  }
}

bool PxHtm_Base::HandleClick(HL_BEHAVIOR_EVENT_PARAMS& params) {
  HELEMENT target = params.target;
  if (!target) return false;
  UINT type = CTL_NO;
  HTMLayoutControlGetType(target, &type);
  if (type == CTL_CHECKBOX || type == CTL_RADIO)
    NotifyWinEvent(EVENT_OBJECT_SELECTION, GetHwnd(), static_cast<LONG>(UidOf(target)), 0);
  std::wstring text;
  // The first attribute with text wins: a button with px_command "close" and id "b1" runs "close",
  // and without px_command it runs "b1". An element with none of the three is left unhandled.
  for (const char* name : {"px_command", "id", "name"})
    if (!(text = AttributeText(target, name)).empty()) break;
  if (text.empty()) return false;
  PxHtm_Command command(text.c_str(), target, this);
  // OnCommand is asked first, and the short circuit keeps Execute from running when a derived
  // window has already dealt with the command.
  return OnCommand(command) || command.Execute(GetHwnd());
}

bool PxHtm_Base::HandlePopupDismissed(HL_BEHAVIOR_EVENT_PARAMS& params) {
  HELEMENT popup = params.target;
  if (!Matches(popup, L".px_combobox_popup")) return false;
  if (HELEMENT owner = PopupOwner(GetHwnd(), popup)) {
    HTMLayoutSetAttributeByName(popup, "p", L"0");
    // A null value removes the attribute, whereas an empty string would leave it present for the
    // style sheets.
    HTMLayoutSetAttributeByName(owner, "has_popup", nullptr);
  }
  return true;
}

void PxHtm_Base::FocusMenuItem(HL_BEHAVIOR_EVENT_PARAMS& params) {
  HELEMENT target = params.target;
  HELEMENT focused = nullptr;
  // When the target is the list itself, its current option is reported. When it is a single item,
  // the item is reported directly. Any other target raises no focus event.
  if (Matches(target, L"widget[type=\"select-dropdown\"], popup, select"))
    focused = plx::ui::window::FirstSelected(target, L"option:current");
  else if (Matches(target, L"menu li, widget[type=\"select-dropdown\"] option, select option"))
    focused = target;
  if (focused) NotifyWinEvent(EVENT_OBJECT_FOCUS, GetHwnd(), static_cast<LONG>(UidOf(focused)), 0);
}

bool PxHtm_Base::HandleComboItemClick(HL_BEHAVIOR_EVENT_PARAMS& params) {
  HELEMENT item = params.target;
  HELEMENT popup = nullptr;
  if (item) HTMLayoutGetParentElement(item, &popup);
  if (!Matches(popup, L".px_combobox_popup")) return false;
  LPCWSTR val = nullptr;
  HTMLayoutGetAttributeByName(item, "val", &val);
  std::wstring value;
  // Only a missing attribute falls back to the item's text; a "val" that is present but empty sets
  // an empty value.
  if (val) {
    value = val;
  } else {
    HTMLayoutGetElementInnerText16(
        item, [](LPCWSTR text, UINT length, LPVOID out) { static_cast<std::wstring*>(out)->assign(text, length); },
        &value);
  }
  if (HELEMENT owner = PopupOwner(GetHwnd(), popup)) {
    HL_VALUE v{};
    v.type = HL_T_STRING;
    v.string_value = value.c_str();
    // The value is set before the event is sent, so a handler of the change reads the new value.
    // The event is the plain SELECT_SELECTION_CHANGED, for which HandleBehaviorEvent evaluates the
    // conditions again.
    HTMLayoutControlSetValue(owner, &v);
    BOOL handled = FALSE;
    HTMLayoutSendEvent(owner, SELECT_SELECTION_CHANGED, owner, 0, &handled);
  }
  return true;
}
