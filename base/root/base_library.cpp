// The base-library level: its locks, the folder set and the mapping parameters.
#include <new>

#include "base/root/levels_state.h"
#include "base/root/locks.h"
#include "base/root/root_init.h"
#include "base/root/root_state.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"

namespace plx::root {

namespace levels {
CRITICAL_SECTION* base_lock = nullptr;
CRITICAL_SECTION* tracker_lock = nullptr;
HANDLE tracker_device = INVALID_HANDLE_VALUE;
bool tracker_open_attempted = false;
LONG base_count = 0;
std::vector<std::wstring>* folder_set = nullptr;
}  // namespace levels

namespace {

DWORD start_base_library() {
  using namespace levels;
  if (const DWORD error = InitCore(1)) return error;
  base_lock = detail::new_critical_section();
  if (!base_lock) {
    InitCore(0);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  tracker_lock = detail::new_critical_section();  // the tracker works without it
  folder_set = new (std::nothrow) std::vector<std::wstring>();
  if (folder_set) {
    try {
      folder_set->resize(kFolderSetSize);
    } catch (const std::bad_alloc&) {
      delete folder_set;
      folder_set = nullptr;
    }
  }
  if (!folder_set) {
    detail::delete_critical_section(tracker_lock);
    detail::delete_critical_section(base_lock);
    InitCore(0);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  MappingParameters = compute_mapping_parameters(SystemFacts.allocation_granularity);
  base_count = 1;
  return 0;
}

void stop_base_library() {
  using namespace levels;
  while (os_count > 0) ReleaseOsLayer();
  delete folder_set;
  folder_set = nullptr;
  detail::delete_critical_section(base_lock);
  if (tracker_device != INVALID_HANDLE_VALUE) CloseHandle(tracker_device);
  tracker_device = INVALID_HANDLE_VALUE;
  tracker_open_attempted = false;
  detail::delete_critical_section(tracker_lock);
  InitCore(0);
}

}  // namespace

DWORD InitBaseLibrary(int mode) {
  using namespace levels;
  if (mode == 1) {
    if (!base_lock) return start_base_library();
    ++base_count;
  } else if (mode == 0) {
    if (base_count <= 0) {
      base_count = 0;
      return 0;
    }
    if (--base_count == 0) stop_base_library();
  }
  return 0;
}

LONG BaseLibraryReferenceCount() { return levels::base_count; }

}  // namespace plx::root
