// Views of files and of paging-file memory, with the process-wide registry of their section handles (view
// address to section, under the mapping lock of the dynamic-imports level), or a record the caller keeps.
// Results are Windows error codes (0 on success).
//
// Threading: the registry is guarded by the mapping lock; views may be made and removed from any thread.
#pragma once

#include <cstdint>

#include "base/root/files/file_handles.h"
#include "platform/base/types.h"

namespace plx::root {

// View flags.
constexpr DWORD kViewRead = 0x1;
constexpr DWORD kViewCopyOnWrite = 0x2;
constexpr DWORD kViewReadWrite = 0x4;
constexpr DWORD kViewExecute = 0x8;
constexpr DWORD kViewUntracked = 0x10;     // close the section once the view exists
constexpr DWORD kViewSizeToRequest = 0x40;  // size the section to the requested size
constexpr DWORD kViewImage = 0x80;

// For callers that track their own views.
struct ViewRecord {
  DWORD section_size;
  DWORD caller_data;         // 0 when created, carried over when remapped
  HANDLE section;
  std::uint8_t keep_section;  // the unmapping leaves the section open
};

// Maps `size` bytes at `offset` of the record's file (none: paging-file memory of `size` bytes; a size of 0
// maps the whole file) at *address. With `view` the caller keeps the section in it, else the registry does
// (unless kViewUntracked).
DWORD MapView(DWORD flags, FileHandleRecord* record, void** address, SIZE_T size, std::uint64_t offset,
              ViewRecord* view);
// Another view of the section of `old_address`, found in `old_view` when given, else in the registry.
// With `move` the old view is replaced (when memory is short it is unmapped first), and `old_view` or the
// registry then names the new one. Without it the section is duplicated for the new view, which is handed
// out in `new_view` (carrying the old record's caller data) when given, else registered. 87 for
// kViewUntracked or an unknown view.
DWORD RemapView(DWORD flags, void* old_address, ViewRecord* old_view, void** address, SIZE_T size,
                std::uint64_t offset, bool move, ViewRecord* new_view);
// Unmaps the view and closes its section (kViewUntracked: only unmaps). 87 for an unknown view.
DWORD UnmapView(void* address, DWORD flags, ViewRecord* view);

}  // namespace plx::root
