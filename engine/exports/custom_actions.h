// The engine's custom actions: single maintenance steps that the install scripts run through the named-action
// action, in this process or in the run-DLL tool. Each has the four-argument run-DLL entry form, ignores its
// arguments, returns nothing and reports only through the log and the state it leaves on the machine.
//
// Threading: each runs on its caller's thread and keeps no state between calls.
#pragma once

#include "platform/base/types.h"

namespace plx::mervik::exports {

// Catches every exception: the only action that never lets one pass to its caller.
void WINAPI AcsStopSoftwareUpdater(HWND, HINSTANCE, LPSTR, int);
void WINAPI AcsUninstallAbsolute(HWND, HINSTANCE, LPSTR, int);
void WINAPI AcsCleanupZud(HWND, HINSTANCE, LPSTR, int);
void WINAPI AcsMergeDoradIni(HWND, HINSTANCE, LPSTR, int);
void WINAPI AcsFixSasValue(HWND, HINSTANCE, LPSTR, int);
void WINAPI AcsSaveHardwareId(HWND, HINSTANCE, LPSTR, int);
void WINAPI AcsRunKivUiPlugin32(HWND, HINSTANCE, LPSTR, int);
void WINAPI AcsClearMsiFromQozAndFmw(HWND, HINSTANCE, LPSTR, int);
void WINAPI AcsStartShields(HWND, HINSTANCE, LPSTR, int);
void WINAPI AcsCleanXal2013EsePlugins(HWND, HINSTANCE, LPSTR, int);
void WINAPI AcsRemoveWfpFilters(HWND, HINSTANCE, LPSTR, int);

}  // namespace plx::mervik::exports
