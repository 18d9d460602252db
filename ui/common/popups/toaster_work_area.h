// The toasters' shared geometry: the taskbar placement all toasters read, the primary monitor's work area (read
// anew on each call), and a placement's sliding axis and direction towards the taskbar.
//
// Thread safety: any thread; the placement is stored atomically.
#pragma once

#include "platform/windows.h"
#include "ui/common/window_utils.h"

namespace plx::common_ui::popups {

// The taskbar placement that every toaster's and the manager's geometry reads; each Toaster constructor
// refreshes it from WindowUtils::GetTaskBarPlacement.
TaskBarPlacement CurrentTaskBarPlacement();
// The primary monitor's work area, read anew.
RECT PrimaryWorkArea();
// Top and bottom taskbars slide and stack toasters along the y axis, left and right ones along x.
bool SlidesVertically(TaskBarPlacement placement);
// The unit step towards the taskbar edge: (-1, 0) left, (1, 0) right, (0, -1) top, (0, 1) bottom.
POINT TowardsTaskbar(TaskBarPlacement placement);
// Stores WindowUtils::GetTaskBarPlacement as the shared placement when it differs.
void RefreshTaskBarPlacement();

}  // namespace plx::common_ui::popups
