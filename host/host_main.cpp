// The setup host program. Its start-up, switches and calls into the engine are added with the host's own
// code; until then the program starts on its machine and ends with success.
#include "base/lifetime/dll_unload.h"
#include "platform/modules.h"
#include "platform/types.h"

PLX_EXPORT_ORDINAL("on_dorad_dll_unload", 3, on_dorad_dll_unload);

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return 0; }
