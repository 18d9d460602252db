// The behaviour base: clicks and selections to named commands or element command records, "button_press",
// and the notification unsubscription of detached elements.
#include "ui/behaviors/px_behav.h"

#include <algorithm>
#include <cstring>

#include "ui/behaviors/element_command.h"
#include "ui/window/html_windows.h"
#include "ui/window/pxhtm_base.h"

namespace {

constexpr UINT kAppEventReset = 0x202;
constexpr UINT kAppEventState = 0x203;

// The attribute's value, or null when the element does not carry it.
LPCWSTR AttributeOrNull(HELEMENT element, const char* name) {
  LPCWSTR value = nullptr;
  if (HTMLayoutGetAttributeByName(element, name, &value) != HL_OK) return nullptr;
  return value;
}

// Copies `text` into a record field, cut to leave room for the terminator.
void CopyCut(wchar_t (&field)[PxElementCommandRecord::kTextUnits], LPCWSTR text) {
  const std::size_t length = std::min<std::size_t>(std::wcslen(text), PxElementCommandRecord::kTextUnits - 1);
  std::wmemcpy(field, text, length);
  field[length] = L'\0';
}

BOOL CALLBACK TakeFirst(HELEMENT element, LPVOID found) {
  *static_cast<HELEMENT*>(found) = element;
  return TRUE;
}

}  // namespace

PxBehav::PxBehav(const char* name, UINT subscription) : htmlayout::behavior(subscription, name) {}

void PxBehav::detached(HELEMENT element) {
  if (!unsubscribe_on_detach || !element) return;
  LPCWSTR id = AttributeOrNull(element, "id");
  if (!id) return;
  HWND window = nullptr;
  HTMLayoutGetElementHwnd(element, &window, FALSE);
  if (!window) return;
  // Found and unsubscribed under the window list's lock, so that the core cannot go meanwhile.
  HtmlWindowList::OfModule().Find([&](PxHtm_Base* core) {
    if (core->GetHwnd() != window) return false;
    core->Unsubscribe(element, -1);
    return true;
  });
}

BOOL PxBehav::handle_script_call(HELEMENT element, HL_SCRIPT_CALL_PARAMS& params) {
  if (!params.name || std::strcmp(params.name, "button_press") != 0) return FALSE;
  if (params.argc < 1 || !params.argv || params.argv[0].type != HL_T_STRING || !params.argv[0].string_value)
    return FALSE;
  const std::wstring id = params.argv[0].string_value;
  HELEMENT target = element;
  if (params.argc >= 2) {
    HELEMENT found = nullptr;
    HTMLayoutVisitElements(element, nullptr, "id", id.c_str(), TakeFirst, &found, 0);
    if (found) target = found;
  }
  return OnCommand(id, element, target) ? TRUE : FALSE;
}

BOOL PxBehav::handle_event(HELEMENT element, HL_BEHAVIOR_EVENT_PARAMS& params) {
  switch (params.code) {
    case BUTTON_CLICK | HL_SINKING:
    case MENU_ITEM_CLICK: {
      LPCWSTR id = AttributeOrNull(params.target, "id");
      if (!id) id = AttributeOrNull(params.target, "name");
      if (id && *id && OnCommand(id, element, params.target)) return TRUE;
      return SendElementCommand(params.target, PX_ELEMENT_COMMAND_CODE, 0) ? TRUE : FALSE;
    }
    case SELECT_SELECTION_CHANGED:
      return SendElementCommand(params.target, PX_ELEMENT_COMMAND_CODE, 0) ? TRUE : FALSE;
    case kAppEventReset:
      if (params.target != element) return FALSE;
      OnApplicationEvent202(params.reason);
      return TRUE;
    case kAppEventState:
      if (params.target != element) return FALSE;
      if (params.reason != 0) OnApplicationEvent203(params.reason);
      return TRUE;
    default:
      return FALSE;
  }
}

bool PxBehav::OnCommand(const std::wstring&, HELEMENT, HELEMENT) { return false; }

bool PxBehav::SendElementCommand(HELEMENT element, UINT code, UINT extra) {
  if (!element) return false;
  LPCWSTR name = nullptr;
  for (const char* attribute : {"id", "name", "type", "px_command"})
    if ((name = AttributeOrNull(element, attribute))) break;
  if (!name || !*name) return false;
  LPCWSTR command = AttributeOrNull(element, "px_command");
  if (!command) command = name;

  PxElementCommandRecord record;
  HTMLayoutGetElementHwnd(element, &record.window, FALSE);
  record.control_id = static_cast<UINT>(GetDlgCtrlID(record.window));
  record.code = code;
  CopyCut(record.command, command);
  CopyCut(record.name, name);
  record.extra = extra;
  record.element = element;
  return SendMessageW(record.window, WM_PX_ELEMENT_COMMAND, code, reinterpret_cast<LPARAM>(&record)) != 0;
}

void PxBehav::OnApplicationEvent203(UINT_PTR) {}
void PxBehav::OnApplicationEvent202(UINT_PTR) {}
