// The script functions that every HTML window answers for its pages.
#include "ui/window/pxhtm_base.h"

BOOL PxHtm_Base::HandleScriptCall(HELEMENT, HL_SCRIPT_CALL_PARAMS&) { return FALSE; }
