// The system's own modules ("ntdll.dll", "kernel32.dll", "user32.dll", and "ws2_32.dll", "Dnsapi.dll",
// "winhttp.dll" and "crypt32.dll", which our programs link): loaded in every process from the start, named by
// fixed pseudo handles, found by name like loaded libraries and never unloaded. "RstrtMgr.dll" (Windows Vista
// and later) is one too, but only found once a LoadLibrary has asked for it. Their export tables list the
// platform functions the system looks up by name; an entry point Windows lacks on the profile's version or
// architecture is absent here too (IsWow64Process2 before build 10586, GetDpiForSystem before 14393,
// GetLogicalProcessorInformationEx before 6.1, inet_pton and inet_ntop before 6.0, DnsQueryEx and
// DnsCancelQuery before 6.2, the WOW64 native entry points outside a WOW64 process).
//
// Thread safety: every function may be called from any thread; the tables are immutable.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace plx::platform::detail {

// The system module a name designates: its file name (".dll" already appended as the loader does) or its full
// path in the system folder (System32, or SysWOW64 for a WOW64 process), case-insensitively; else nullptr.
// `load` is true for LoadLibrary, which also finds (and from then on keeps) a module loaded on demand.
HMODULE system_module_by_name(std::wstring_view name, bool load = false);
bool is_system_module(HMODULE module);
// The module's Windows path, e.g. C:\Windows\System32\ntdll.dll.
std::wstring system_module_path(HMODULE module);
// The entry point exported under `name` (case-sensitive), or nullptr.
const void* system_module_export(HMODULE module, const char* name);

}  // namespace plx::platform::detail
