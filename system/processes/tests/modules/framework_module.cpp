// Test library of the module framework: it exports "on_dorad_dll_unload", so it must go through the loader.
#include "platform/modules/modules.h"

namespace {

void OnUnload() {}

}  // namespace

PLX_EXPORT("on_dorad_dll_unload", OnUnload);
