// Internal state shared by the level files of the root library.
//
// Threading: see root_init.h.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/objects/critical_sections.h"
#include "platform/base/types.h"

namespace plx::root {
class CLockCS;
}

namespace plx::root::levels {

extern CRITICAL_SECTION* core_lock;
extern LONG core_count;

extern LONG dynamic_count;
extern HANDLE self_protection_device;
extern CRITICAL_SECTION* mapping_lock;
// Mapped views (address to section handle) of the file-handle layer.
extern std::map<void*, HANDLE>* view_registry;

extern CRITICAL_SECTION* base_lock;
extern CRITICAL_SECTION* tracker_lock;
extern HANDLE tracker_device;
// Set once the cached USN tracker device was opened or tried; cleared when the base library stops.
extern bool tracker_open_attempted;
extern LONG base_count;
// The strings of the folder set, created empty by the base library and filled by the OS layer.
extern std::vector<std::wstring>* folder_set;
constexpr std::size_t kFolderSetSize = 12;  // temporary, program, data, INI path, registry root, 7 product subfolders

extern LONG os_count;
extern DWORD os_flags;
constexpr DWORD kOsHoldsDynamicImports = 0x1;
constexpr DWORD kOsStartedBaseLibrary = 0x2;
extern CLockCS* shared_lock;

}  // namespace plx::root::levels
