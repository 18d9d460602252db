// The common controls' initialisation: nothing to register, since the machine draws no standard control.
#include "platform/gui/common_controls.h"

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  return controls && controls->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}

void WINAPI InitCommonControls() {}
