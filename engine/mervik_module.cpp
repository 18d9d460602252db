// The engine library "Mervik.dll": its entry points by name and ordinal. Ordinal 29 is kept for the run
// itself, which comes with the process object.
#include "base/lifetime/dll_unload.h"
#include "engine/entry/engine_entry.h"
#include "platform/modules.h"
#include "platform/types.h"

PLX_EXPORT("on_dorad_dll_unload", on_dorad_dll_unload);
PLX_EXPORT_ORDINAL("MervikCleanup", 27, MervikCleanup);
PLX_EXPORT_ORDINAL("MervikInit", 28, MervikInit);
PLX_EXPORT_ORDINAL("LoadLanguageName", 30, LoadLanguageName);
PLX_EXPORT_ORDINAL("LoadSetupString", 31, LoadSetupString);
PLX_EXPORT_ORDINAL("RequestReboot", 32, RequestReboot);
