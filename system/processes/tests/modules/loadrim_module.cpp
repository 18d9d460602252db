// Test stand-in of the suite's loader module: load_dll and free_dll under their decorated names, loading and
// freeing with the machine's calls, each counting its calls ("loadrim_loads", "loadrim_frees").
#include "platform/modules/modules.h"
#include "system/processes/modules/dll_loader_exports.h"

namespace {

int g_loads = 0;
int g_frees = 0;

HMODULE LoadThroughLoader(const wchar_t* path, const wchar_t*) {
  ++g_loads;
  return LoadLibraryW(path);
}

bool FreeThroughLoader(HMODULE module) {
  ++g_frees;
  return FreeLibrary(module) != FALSE;
}

int Loads() { return g_loads; }
int Frees() { return g_frees; }

}  // namespace

PLX_EXPORT(plx::dll_loader::load_dll_export, LoadThroughLoader);
PLX_EXPORT(plx::dll_loader::free_dll_export, FreeThroughLoader);
PLX_EXPORT("loadrim_loads", Loads);
PLX_EXPORT("loadrim_frees", Frees);
