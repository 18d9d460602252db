// The bridge to the suite's loader module "loadrim.dll", through which product DLLs are loaded so that the
// loader can run the suite's module life cycle. The loader is loaded on first use, its two exports bound, its
// users counted, and it is freed when the last DLL loaded through it is freed. Without the loader the bridge
// loads a DLL itself, unless the DLL belongs to the module framework (exports "on_dorad_dll_unload") and so
// must go through the loader.
//
// Thread safety: LoadDll and FreeDll may be called from any thread. One process-wide mutex guards the usage
// count, the bound entry points and the set of plain loads; the loader's entry points and LoadLibraryExW run
// outside it.
#pragma once

#include <string>

#include "framework/exceptions/exceptions.h"
#include "platform/base/types.h"
#include "system/processes/modules/dll_loader_exports.h"

namespace plx::dll_loader {

namespace impl {

class cannot_load_loader : public exceptions::error {
 public:
  cannot_load_loader() : exceptions::error(-1, "Cannot load 'loadrim.dll'") {}
};

// The module, or null when neither the loader nor a plain load gives one.
HMODULE LoadDll(const std::wstring& path);
// The result of FreeLibrary for a plain load, else of the loader's free_dll. Throws "Invalid 'loadrim.dll'
// usage count." for a handle that neither a plain load nor a use of the loader accounts for.
bool FreeDll(HMODULE module);
// Binds the loader when no use holds it and counts one use. Throws cannot_load_loader, or an error naming a
// missing export. `path` is the DLL about to be loaded: its folder is the second place to look.
void LoadLoader(const std::wstring& path);
// An absolute path (drive letter and colon, or two leading backslashes) as it is; any other directly after
// the engine module's folder, so relative paths are given with a leading backslash.
std::wstring MakeAbsolutePath(const std::wstring& path);

}  // namespace impl
}  // namespace plx::dll_loader
