// The MD5 of a whole file: small files hashed in one piece from a read-only view, large ones (or when the
// view cannot be had) in chunks.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "base/crypto/md5.h"
#include "base/root/files/file_handles.h"
#include "base/root/files/file_views.h"
#include "base/root/files/files_detail.h"
#include "platform/base/errors.h"
#include "platform/processes/structured_exceptions.h"

namespace plx::root {

namespace {

constexpr std::uint64_t kMappedLimit = 0xFFFFFF;  // larger files are read in chunks
constexpr DWORD kLargeChunk = 1 << 20;
constexpr DWORD kSmallChunk = 64 << 10;

DWORD hash_chunks(FileHandleRecord* record, std::uint64_t size, std::uint8_t* digest) {
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kLargeChunk]);
  DWORD chunk = kLargeChunk;
  if (!buffer) {
    buffer.reset(new (std::nothrow) std::uint8_t[kSmallChunk]);
    chunk = kSmallChunk;
  }
  if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
  md5_context md5;
  md5_init(&md5);
  for (std::uint64_t offset = 0; offset < size;) {
    const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(chunk, size - offset));
    DWORD got = 0;
    if (const DWORD error = ReadAt(record, buffer.get(), offset, want, &got)) return error;
    if (got == 0) break;  // the file got shorter while we read it
    md5_update(&md5, buffer.get(), got);
    offset += got;
  }
  md5_final(&md5, digest);
  return 0;
}

struct view_hash {
  const void* view;
  std::size_t size;
  std::uint8_t* digest;
};

// Plain data only: a fault may leave the body at any point.
void hash_view_body(void* context) {
  auto* job = static_cast<view_hash*>(context);
  md5_compute(job->view, job->size, job->digest);
}

}  // namespace

namespace files_detail {

DWORD md5_of_view(FileHandleRecord* record, const void* view, std::uint64_t size, std::uint8_t* digest) {
  view_hash job{view, static_cast<std::size_t>(size), digest};
  if (platform::guard_faults(hash_view_body, &job) == 0) return 0;
  // The file got shorter under the view: what is left of it is read instead.
  return hash_chunks(record, size, digest);
}

}  // namespace files_detail

DWORD ComputeFileMd5(FileHandleRecord* record, std::uint8_t* digest) {
  if (!files_detail::usable(record) || !digest) return ERROR_INVALID_PARAMETER;
  const std::uint64_t size = GetFileSize64(record);
  if (size == ~std::uint64_t{0}) return GetLastError();
  if (size == 0) {
    md5_compute(nullptr, 0, digest);
    return 0;
  }
  if (size > kMappedLimit) return hash_chunks(record, size, digest);
  void* view = nullptr;
  if (MapView(kViewRead | kViewUntracked, record, &view, 0, 0, nullptr) != 0) {
    return hash_chunks(record, size, digest);
  }
  const DWORD error = files_detail::md5_of_view(record, view, size, digest);
  UnmapView(view, kViewUntracked, nullptr);
  return error;
}

DWORD ComputeFileMd5ByPath(const wchar_t* path, std::uint8_t* digest) {
  if (!path || !digest) return ERROR_INVALID_PARAMETER;
  FileHandleRecord* record = nullptr;
  const DWORD flags = kOpenRead | kOpenWriteAttributesIfAllowed | kOpenShareRead | kOpenNoEffect | kOpenDriverFallback |
                      OpenHint(6) | kOpenBackup;
  if (const DWORD error = OpenFileLong(path, flags, &record)) return error;
  const DWORD error = ComputeFileMd5(record, digest);
  CloseFile(record);
  return error;
}

}  // namespace plx::root
