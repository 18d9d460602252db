// What the bridge expects of the loader module "loadrim.dll": two exports under the decorated names of
// `HMODULE plx::dll_loader::load_dll(const wchar_t* path, const wchar_t* second)` (the bridge passes null as
// `second`) and `bool plx::dll_loader::free_dll(HMODULE)`. Shared with the loader's test stand-in.
//
// Thread safety: constants only.
#pragma once

#include "platform/base/types.h"

namespace plx::dll_loader {

using load_dll_function = HMODULE (*)(const wchar_t* path, const wchar_t* second);
using free_dll_function = bool (*)(HMODULE module);
#if defined(__x86_64__) || defined(__aarch64__)
inline constexpr const char* load_dll_export = "?load_dll@dll_loader@plx@@YAPEAUHINSTANCE__@@PEB_W0@Z";
inline constexpr const char* free_dll_export = "?free_dll@dll_loader@plx@@YA_NPEAUHINSTANCE__@@@Z";
#else
inline constexpr const char* load_dll_export = "?load_dll@dll_loader@plx@@YAPAUHINSTANCE__@@PB_W0@Z";
inline constexpr const char* free_dll_export = "?free_dll@dll_loader@plx@@YA_NPAUHINSTANCE__@@@Z";
#endif

}  // namespace plx::dll_loader
