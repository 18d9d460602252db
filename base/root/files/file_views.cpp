// File-mapping views and the registry of their sections.
#include "base/root/files/file_views.h"

#include <map>
#include <new>

#include "base/root/files/files_detail.h"
#include "base/root/levels_state.h"
#include "base/root/root_state.h"
#include "platform/objects/critical_sections.h"
#include "platform/base/errors.h"
#include "platform/memory/file_mapping.h"
#include "platform/objects/handles.h"
#include "platform/processes/processes.h"

namespace plx::root {

namespace {

using namespace files_detail;

constexpr DWORD kSecImageNoExecute = 0x11000000;

struct view_access {
  DWORD protect = 0;  // of the section
  DWORD map = 0;      // of the view
};

view_access access_of(DWORD flags) {
  view_access a;
  if (flags & kViewReadWrite) {
    a.protect = PAGE_READWRITE;
    a.map = FILE_MAP_ALL_ACCESS;
  } else if (flags & kViewCopyOnWrite) {
    a.protect = PAGE_WRITECOPY;
    a.map = FILE_MAP_COPY | ((flags & kViewRead) ? FILE_MAP_READ : 0);
  } else {
    a.protect = PAGE_READONLY;
    a.map = FILE_MAP_READ;
  }
  if (flags & kViewExecute) {
    a.protect = a.protect == PAGE_READWRITE ? PAGE_EXECUTE_READWRITE
                : a.protect == PAGE_WRITECOPY ? PAGE_EXECUTE_WRITECOPY
                                              : PAGE_EXECUTE_READ;
    a.map |= FILE_MAP_EXECUTE;
  }
  if (flags & kViewImage) a.protect |= (OsVersion >= 15 && !(flags & kViewExecute)) ? kSecImageNoExecute : SEC_IMAGE;
  return a;
}

bool writable(DWORD flags) { return flags & (kViewReadWrite | kViewCopyOnWrite); }

// The registry under the mapping lock; false when the dynamic imports are not running.
template <typename F>
bool with_registry(F&& f) {
  if (!levels::mapping_lock || !levels::view_registry) return false;
  EnterCriticalSection(levels::mapping_lock);
  const bool done = f(*levels::view_registry);
  LeaveCriticalSection(levels::mapping_lock);
  return done;
}

bool register_view(void* address, HANDLE section) {
  return with_registry([&](std::map<void*, HANDLE>& views) {
    try {
      views[address] = section;
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  });
}

HANDLE registered_section(void* address, bool remove) {
  HANDLE section = nullptr;
  with_registry([&](std::map<void*, HANDLE>& views) {
    const auto it = views.find(address);
    if (it == views.end()) return false;
    section = it->second;
    if (remove) views.erase(it);
    return true;
  });
  return section;
}

void* map(HANDLE section, DWORD access, std::uint64_t offset, SIZE_T size) {
  return MapViewOfFile(section, access, static_cast<DWORD>(offset >> 32), static_cast<DWORD>(offset), size);
}

}  // namespace

DWORD MapView(DWORD flags, FileHandleRecord* record, void** address, SIZE_T size, std::uint64_t offset,
              ViewRecord* view) {
  if (!address || (record && !usable(record)) || (!record && size == 0)) return ERROR_INVALID_PARAMETER;
  *address = nullptr;
  const view_access a = access_of(flags);
  std::uint64_t section_size = 0;  // 0: the file's size
  if (!record) {
    section_size = size;
  } else if (flags & kViewSizeToRequest) {
    section_size = offset + size;
  } else if (writable(flags)) {
    const std::uint64_t file_size = GetFileSize64(record);
    if (file_size != ~std::uint64_t{0} && file_size < offset + size) section_size = offset + size;
  }
  const HANDLE file = record ? RecordHandle(record) : INVALID_HANDLE_VALUE;
  const HANDLE section = CreateFileMappingW(file, &DefaultSecurityAttributes, a.protect,
                                            static_cast<DWORD>(section_size >> 32),
                                            static_cast<DWORD>(section_size), nullptr);
  if (!section) return GetLastError();
  void* base = map(section, a.map, offset, size);
  if (!base) {
    const DWORD error = GetLastError();
    CloseHandle(section);
    return error;
  }
  if (flags & kViewUntracked) {
    CloseHandle(section);
  } else if (view) {
    *view = ViewRecord{static_cast<DWORD>(size), 0, section, 0};
  } else if (!register_view(base, section)) {
    UnmapViewOfFile(base);
    CloseHandle(section);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  *address = base;
  return 0;
}

DWORD RemapView(DWORD flags, void* old_address, ViewRecord* old_view, void** address, SIZE_T size,
                std::uint64_t offset, bool move, ViewRecord* new_view) {
  if (!address || (flags & kViewUntracked)) return ERROR_INVALID_PARAMETER;
  *address = nullptr;
  const HANDLE section = old_view ? old_view->section : registered_section(old_address, false);
  if (!section) return ERROR_INVALID_PARAMETER;
  const view_access a = access_of(flags);
  if (move) {
    if (!old_address) return ERROR_INVALID_PARAMETER;
    void* base = map(section, a.map, offset, size);
    bool old_unmapped = false;
    if (!base && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) {
      UnmapViewOfFile(old_address);
      old_unmapped = true;
      base = map(section, a.map, offset, size);
    }
    if (!base) return GetLastError();
    if (!old_unmapped) UnmapViewOfFile(old_address);
    if (old_view) {
      old_view->section_size = static_cast<DWORD>(size);
    } else {
      registered_section(old_address, true);
      if (!register_view(base, section)) {
        UnmapViewOfFile(base);
        CloseHandle(section);
        return ERROR_NOT_ENOUGH_MEMORY;
      }
    }
    *address = base;
    return 0;
  }
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), section, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return GetLastError();
  }
  void* base = map(copy, a.map, offset, size);
  if (!base) {
    const DWORD error = GetLastError();
    CloseHandle(copy);
    return error;
  }
  if (new_view) {
    *new_view = ViewRecord{static_cast<DWORD>(size), old_view ? old_view->caller_data : 0, copy, 0};
  } else if (!register_view(base, copy)) {
    UnmapViewOfFile(base);
    CloseHandle(copy);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  *address = base;
  return 0;
}

DWORD UnmapView(void* address, DWORD flags, ViewRecord* view) {
  if (!address) return ERROR_INVALID_PARAMETER;
  if (flags & kViewUntracked) return UnmapViewOfFile(address) ? 0 : GetLastError();
  const HANDLE section = view ? view->section : registered_section(address, true);
  if (!section) return ERROR_INVALID_PARAMETER;
  const DWORD error = UnmapViewOfFile(address) ? 0 : GetLastError();
  if (!(view && view->keep_section)) CloseHandle(section);
  return error;
}

}  // namespace plx::root
