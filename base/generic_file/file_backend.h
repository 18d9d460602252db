// What the generic file object asks of the file layer below it: opening a path into a handle record,
// reading and writing at explicit offsets, the size, attributes and end of file of an open handle, and
// views of a file mapping. Open flags are those of the root file layer (read 0x1, write 0x2, share bits
// 0x10/0x20/0x40, create bits, hints in bits 24 to 26...).
//
// Thread safety: every function may be called from any thread; one record belongs to one user at a time.
#pragma once

#include <string>

#include "platform/types.h"

namespace plx::root {

struct file_record;

namespace backend {

DWORD open(const std::wstring& path, DWORD open_flags, file_record** record);
// Adopts a handle without owning it.
file_record* borrow(HANDLE handle);
void close(file_record* record);
// Frees the record and leaves its handle open (the caller has taken it).
void forget(file_record* record);
HANDLE handle_of(const file_record* record);
bool created(const file_record* record);

DWORD read_at(file_record* record, void* buffer, ULONGLONG offset, DWORD count, DWORD* done);
DWORD write_at(file_record* record, const void* data, ULONGLONG offset, DWORD count, DWORD* done);
// All ones on failure.
ULONGLONG size_of(file_record* record);
DWORD set_end_of_file(file_record* record, ULONGLONG size);
DWORD attributes_of(file_record* record, DWORD* attributes);
DWORD attributes_of_path(const std::wstring& path, DWORD* attributes);
// Pins the last-access time (the value that tells the system not to update it).
DWORD pin_last_access(file_record* record);

struct view {
  void* address = nullptr;
  HANDLE section = nullptr;
};
DWORD map_view(file_record* record, bool writable, ULONGLONG offset, DWORD length, view* out);
void unmap_view(view& v);

}  // namespace backend
}  // namespace plx::root
