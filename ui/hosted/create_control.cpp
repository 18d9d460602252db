#include "ui/window/pxhtm_base.h"

LRESULT PxHtm_Base::OnCreateControl(HL_CREATE_CONTROL&) { return 0; }
