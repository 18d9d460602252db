// What HMODULE values name, and the per-module state the module and resource functions share: the loaded
// libraries (found through the dynamic loader's link maps), data-file modules, and each module's resources,
// read once from its file.
//
// Thread safety: every function may be called from any thread; the tables are guarded by one mutex and the
// link maps are walked under the dynamic loader's lock.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/modules/detail/resource_image.h"
#include "platform/base/types.h"

namespace plx::platform::detail {

struct loaded_module {
  void* handle = nullptr;         // link map
  std::filesystem::path host;     // the file it was loaded from
  std::wstring windows_path;
};

// The main program's handle.
HMODULE main_module();
// Every loaded module, the main program first.
std::vector<loaded_module> loaded_modules();
// The loaded module a handle names (nullptr = the main program); false when none.
bool find_loaded(HMODULE module, loaded_module& out);
// The same test without resolving the module's paths (no file-system access).
bool is_loaded(HMODULE module);
// The loaded module containing an address; nullptr when none. An address in the program part (the shared
// library of the program's own code that the test configuration links) names the main program.
void* module_of_address(const void* address);
// The loaded file containing an address, the program part being a file of its own; nullptr when none. What a
// module's file itself defines (its dynamic symbols) is looked up by this.
void* file_of_address(const void* address);

// Runs the process-detach routines (the main program's, then the libraries', newest first); once per process,
// later calls return at once.
void detach_modules_at_exit();
// The main program's own exit when its main returns, as the C library's exit runs it before ExitProcess: its
// detach routines run while the other threads still run and before the process counts as shutting down, so
// its exit actions can still wait for them. Each routine runs once; ExitProcess does not run them again.
void exit_main_program();

// The Windows path of the process image, and of a host file: inside the machine its Windows path,
// elsewhere "Z:" + the host path with backslashes.
std::wstring process_image_path();
std::wstring windows_name_of_host(const std::filesystem::path& host);

// Data-file modules. The handle carries `tag` (1 or 2) in its low bits.
HMODULE add_data_module(std::shared_ptr<const resource_image> image, std::filesystem::path host, int tag);
bool is_data_module(HMODULE module);
bool release_data_module(HMODULE module);

// The resources of any module (nullptr = the main program). ERROR_MOD_NOT_FOUND for an unknown handle,
// else what reading its file gave.
DWORD module_resources(HMODULE module, std::shared_ptr<const resource_image>& out);
// Forgets the cached resources of a library that has been unloaded.
void forget_module_resources(void* handle);

}  // namespace plx::platform::detail
