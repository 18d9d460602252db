// The dialog's own script call: "SetFocus" focuses a field by id with all of its text selected; every other
// call is the window core's.
#include <cstring>

#include "ui/dialog/pxhtm_dialog.h"
#include "ui/window/attributes/element_queries.h"
#include "ui/window/element_lookup.h"

BOOL PxHtm_Dialog::HandleScriptCall(HELEMENT element, HL_SCRIPT_CALL_PARAMS& params) {
  if (!params.name || std::strcmp(params.name, "SetFocus") != 0 || params.argc != 1 || !params.argv)
    return PxHtm_Base::HandleScriptCall(element, params);
  const std::wstring id = plx::ui::attributes::ValueText(params.argv[0]);
  if (HELEMENT field = plx::ui::window::FirstVisited(GetElementById("0"), nullptr, "id", id.c_str())) {
    HTMLayoutSetFocusElement(field);
    HL_TEXT_SELECTION_PARAMS selection{{TEXT_SELECTION_SET}, 0, 2147483647u};
    HTMLayoutCallBehaviorMethod(field, &selection.method);
  }
  return TRUE;
}
