// The core's accessibility services over the window's registry of accessible objects.
#include "ui/window/accessibility/accessible_objects.h"
#include "ui/window/pxhtm_base.h"

LRESULT PxHtm_Base::HandleGetObject(HWND, WPARAM, LPARAM, bool&) { return 0; }

void PxHtm_Base::RefreshAccessibleObjects() {}
