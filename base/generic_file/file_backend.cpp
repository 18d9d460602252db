#include "base/generic_file/file_backend.h"

#include <new>

#include "platform/windows.h"

namespace plx::root {

struct file_record {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool borrowed = false;
  bool created = false;
};

namespace backend {
namespace {

DWORD create_disposition(DWORD flags) {
  const bool create = flags & 0x8;
  const bool open_if = flags & 0x20000000;
  if (create && open_if) return CREATE_NEW;
  if (create) return CREATE_ALWAYS;
  if (open_if) return OPEN_ALWAYS;
  return OPEN_EXISTING;
}

}  // namespace

DWORD open(const std::wstring& path, DWORD flags, file_record** record) {
  if (!record || path.empty()) return ERROR_INVALID_PARAMETER;
  ACCESS_MASK access = 0;
  if (flags & 0x1) access |= GENERIC_READ;
  if (flags & 0x2) access |= GENERIC_WRITE;
  if ((flags & 0x4) && !(flags & 0x2)) access |= FILE_WRITE_ATTRIBUTES;
  if (flags & 0x200) access |= DELETE;
  if (flags & 0x400) access |= FILE_READ_ATTRIBUTES;
  const DWORD share = (flags & 0x10 ? FILE_SHARE_READ : 0) | (flags & 0x20 ? FILE_SHARE_WRITE : 0) |
                      (flags & 0x40 ? FILE_SHARE_DELETE : 0);
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  switch ((flags >> 24) & 7) {
    case 4: attributes = FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED; break;
    case 5: attributes |= FILE_FLAG_RANDOM_ACCESS; break;
    case 6: attributes |= FILE_FLAG_SEQUENTIAL_SCAN; break;
    case 7: attributes |= FILE_FLAG_WRITE_THROUGH; break;
    default: break;
  }
  if (flags & (0x8000000 | 0x10000000)) attributes |= FILE_FLAG_BACKUP_SEMANTICS;
  if (flags & 0x80000000) attributes |= FILE_FLAG_DELETE_ON_CLOSE;
  const DWORD disposition = create_disposition(flags);
  HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, disposition, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED && (access & FILE_WRITE_ATTRIBUTES) &&
      !(flags & 0x2)) {
    handle = CreateFileW(path.c_str(), access & ~FILE_WRITE_ATTRIBUTES, share, nullptr, disposition, attributes,
                         nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  const DWORD open_error = GetLastError();
  auto* r = new (std::nothrow) file_record;
  if (!r) {
    CloseHandle(handle);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  r->handle = handle;
  r->created = disposition == CREATE_NEW || open_error != ERROR_ALREADY_EXISTS;
  *record = r;
  return ERROR_SUCCESS;
}

file_record* borrow(HANDLE handle) {
  auto* r = new (std::nothrow) file_record;
  if (!r) return nullptr;
  r->handle = handle;
  r->borrowed = true;
  return r;
}

void close(file_record* record) {
  if (!record) return;
  if (!record->borrowed && record->handle != INVALID_HANDLE_VALUE) CloseHandle(record->handle);
  delete record;
}

void forget(file_record* record) { delete record; }

HANDLE handle_of(const file_record* record) { return record ? record->handle : INVALID_HANDLE_VALUE; }
bool created(const file_record* record) { return record && record->created; }

DWORD read_at(file_record* record, void* buffer, ULONGLONG offset, DWORD count, DWORD* done) {
  *done = 0;
  if (!record || record->handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  if (count == 0) return ERROR_SUCCESS;
  OVERLAPPED at{};
  at.u.s.Offset = DWORD(offset);
  at.u.s.OffsetHigh = DWORD(offset >> 32);
  if (!ReadFile(record->handle, buffer, count, done, &at)) {
    const DWORD error = GetLastError();
    return error == ERROR_HANDLE_EOF ? ERROR_SUCCESS : error;
  }
  return ERROR_SUCCESS;
}

DWORD write_at(file_record* record, const void* data, ULONGLONG offset, DWORD count, DWORD* done) {
  *done = 0;
  if (!record || record->handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  if (count == 0) return ERROR_SUCCESS;
  OVERLAPPED at{};
  at.u.s.Offset = DWORD(offset);
  at.u.s.OffsetHigh = DWORD(offset >> 32);
  if (!WriteFile(record->handle, data, count, done, &at)) return GetLastError();
  return *done == count ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

ULONGLONG size_of(file_record* record) {
  LARGE_INTEGER size{};
  if (!record || !GetFileSizeEx(record->handle, &size)) return ~0ull;
  return ULONGLONG(size.QuadPart);
}

DWORD set_end_of_file(file_record* record, ULONGLONG size) {
  if (!record || record->handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_PARAMETER;
  LARGE_INTEGER to{};
  to.QuadPart = LONGLONG(size);
  if (!SetFilePointerEx(record->handle, to, nullptr, FILE_BEGIN) || !SetEndOfFile(record->handle)) {
    return GetLastError();
  }
  return ERROR_SUCCESS;
}

DWORD attributes_of(file_record* record, DWORD* attributes) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!record || !GetFileInformationByHandle(record->handle, &info)) {
    *attributes = INVALID_FILE_ATTRIBUTES;
    return record ? GetLastError() : ERROR_INVALID_HANDLE;
  }
  *attributes = info.dwFileAttributes;
  return ERROR_SUCCESS;
}

DWORD attributes_of_path(const std::wstring& path, DWORD* attributes) {
  *attributes = GetFileAttributesW(path.c_str());
  return *attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
}

DWORD pin_last_access(file_record* record) {
  if (!record || record->handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  const FILETIME keep{0xFFFFFFFF, 0xFFFFFFFF};
  return SetFileTime(record->handle, nullptr, &keep, nullptr) ? ERROR_SUCCESS : GetLastError();
}

DWORD map_view(file_record* record, bool writable, ULONGLONG offset, DWORD length, view* out) {
  if (!record) return ERROR_INVALID_HANDLE;
  HANDLE section = CreateFileMappingW(record->handle, nullptr, writable ? PAGE_READWRITE : PAGE_READONLY, 0, 0, nullptr);
  if (!section) return GetLastError();
  void* address = MapViewOfFile(section, writable ? FILE_MAP_WRITE : FILE_MAP_READ, DWORD(offset >> 32), DWORD(offset),
                                length);
  if (!address) {
    const DWORD error = GetLastError();
    CloseHandle(section);
    return error;
  }
  out->address = address;
  out->section = section;
  return ERROR_SUCCESS;
}

void unmap_view(view& v) {
  if (v.address) UnmapViewOfFile(v.address);
  if (v.section) CloseHandle(v.section);
  v = {};
}

}  // namespace backend
}  // namespace plx::root
