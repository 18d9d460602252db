// The engine library. Its entry points and run flow are added with the engine's own code; until then it
// carries only the module itself, so that the host links against it by its Windows name.
#include "base/lifetime/dll_unload.h"
#include "platform/modules.h"
#include "platform/types.h"

PLX_EXPORT("on_dorad_dll_unload", on_dorad_dll_unload);
