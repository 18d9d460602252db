// The window-level behaviour events: clicks into commands, condition updates, popups and menus.
#include "ui/window/pxhtm_base.h"

BOOL PxHtm_Base::HandleBehaviorEvent(HELEMENT, HL_BEHAVIOR_EVENT_PARAMS&) { return FALSE; }
