// What the dialog manager keeps per dialog window beside the window itself: its procedure and DWLP_* values,
// the default id, the control to give the focus back to, the font's base units and, for a modal dialog,
// whether EndDialog ended it and with what.
//
// Thread safety: any thread; one lock guards the table and no call runs a procedure while holding it.
#pragma once

#include <functional>
#include <optional>

#include "platform/gui/dialogs/dialogs.h"

namespace plx::platform::detail {

struct dialog_state {
  DLGPROC procedure = nullptr;
  LRESULT msg_result = 0;  // DWLP_MSGRESULT
  LONG_PTR user = 0;       // DWLP_USER
  bool has_default_id = false;
  WORD default_id = 0;
  HWND saved_focus = nullptr;  // the control that had the focus when the dialog was last active
  LONG base_x = 8;             // the font's base units
  LONG base_y = 16;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
};

void enter_dialog(HWND dialog, const dialog_state& state);
std::optional<dialog_state> find_dialog(HWND dialog);
// Runs `change` under the table's lock; false when `dialog` is none.
bool change_dialog(HWND dialog, const std::function<void(dialog_state&)>& change);

}  // namespace plx::platform::detail
