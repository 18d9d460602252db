#include "base/files/operations/file_mapping.h"

#include <limits>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/base/errors.h"
#include "platform/memory/file_mapping.h"
#include "platform/files/files.h"

namespace plx::files {

namespace {

// The view access that matches a page protection.
DWORD view_access(DWORD protection) {
  DWORD access = 0;
  switch (protection & 0xFF) {
    case PAGE_READONLY:
    case PAGE_EXECUTE_READ: access = FILE_MAP_READ; break;
    case PAGE_READWRITE:
    case PAGE_EXECUTE_READWRITE: access = FILE_MAP_READ | FILE_MAP_WRITE; break;
    case PAGE_WRITECOPY:
    case PAGE_EXECUTE_WRITECOPY: access = FILE_MAP_COPY; break;
    default: break;
  }
  if (protection & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) {
    access |= FILE_MAP_EXECUTE;
  }
  return access;
}

[[noreturn]] void fail(const char* text) { throw exceptions::error(static_cast<int>(GetLastError()), text); }

}  // namespace

file_mapping::~file_mapping() { close(); }

void file_mapping::open(const std::wstring& path) {
  close();
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to open file '{}'!", path);
  }
  file_ = file;
}

void file_mapping::attach(HANDLE file) {
  close();
  file_ = file;
}

void file_mapping::create_mapping() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file_, &size)) fail("Unable to get file size!");
  close_mapping();
  mapped_size_ = static_cast<std::uint64_t>(size.QuadPart);
  empty_ = mapped_size_ == 0;
  if (empty_) return;  // nothing to map; map() reports length 0
  HANDLE mapping = CreateFileMappingW(file_, nullptr, protection_, static_cast<DWORD>(mapped_size_ >> 32),
                                      static_cast<DWORD>(mapped_size_), nullptr);
  if (!mapping) fail("Unable to create file mapping!");
  mapping_ = mapping;
  has_mapping_ = true;
}

std::size_t file_mapping::map() {
  if (empty_) {
    mapped_ = true;
    view_length_ = 0;
    return 0;
  }
  if (!has_mapping_) {
    throw exceptions::error(static_cast<int>(ERROR_INVALID_HANDLE), "Unable to map a view of uninitialized mapping!");
  }
  if (mapped_size_ > std::numeric_limits<std::uint32_t>::max()) throw strings::narrowing_error();
  if (view_) UnmapViewOfFile(view_);
  view_ = MapViewOfFile(mapping_, view_access(protection_), 0, 0, static_cast<SIZE_T>(mapped_size_));
  if (!view_) {
    mapped_ = false;
    fail("Unable to create mapping view!");
  }
  view_length_ = static_cast<std::size_t>(mapped_size_);
  mapped_ = true;
  return view_length_;
}

void file_mapping::close_mapping() {
  if (view_) UnmapViewOfFile(view_);
  view_ = nullptr;
  view_length_ = 0;
  mapped_ = false;
  if (has_mapping_) CloseHandle(mapping_);
  mapping_ = nullptr;
  has_mapping_ = false;
}

void file_mapping::close() {
  close_mapping();
  mapped_size_ = 0;
  empty_ = false;
  if (file_ != INVALID_HANDLE_VALUE && file_ != nullptr) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

std::size_t file_mapping::checked_size() const {
  if (!mapped_) throw exceptions::error("Unable to retrieve size of unmapped view!");
  return view_length_;
}

const std::uint8_t* file_mapping::pointer(std::uint64_t offset, std::uint64_t length) const {
  if (!mapped_) throw exceptions::error("Unable to retrieve pointer of the unmapped view!");
  if (offset > view_length_ || length > view_length_ - offset) {
    throw exceptions::error(ERROR_ACCESS_DENIED, "Unable to read outside of the mapped view!");
  }
  return static_cast<const std::uint8_t*>(view_) + offset;
}

}  // namespace plx::files
