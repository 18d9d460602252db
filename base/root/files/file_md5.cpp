// The MD5 of a whole file: small files hashed in one piece from a read-only view, large ones (or when the
// view cannot be had) in chunks.
#include <openssl/evp.h>

#include <memory>
#include <new>
#include <vector>

#include "base/root/files/file_handles.h"
#include "base/root/files/file_views.h"
#include "base/root/files/files_detail.h"
#include "platform/errors.h"

namespace plx::root {

namespace {

constexpr std::uint64_t kMappedLimit = 0xFFFFFF;  // larger files are read in chunks
constexpr DWORD kLargeChunk = 1 << 20;
constexpr DWORD kSmallChunk = 64 << 10;

struct md5_context {
  md5_context() : ctx(EVP_MD_CTX_new()) {
    if (ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) != 1) {
      EVP_MD_CTX_free(ctx);
      ctx = nullptr;
    }
  }
  ~md5_context() { EVP_MD_CTX_free(ctx); }
  md5_context(const md5_context&) = delete;
  md5_context& operator=(const md5_context&) = delete;
  bool update(const void* data, std::size_t size) { return size == 0 || EVP_DigestUpdate(ctx, data, size) == 1; }
  bool finish(std::uint8_t* digest) { return EVP_DigestFinal_ex(ctx, digest, nullptr) == 1; }
  EVP_MD_CTX* ctx;
};

DWORD hash_chunks(FileHandleRecord* record, std::uint64_t size, std::uint8_t* digest) {
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kLargeChunk]);
  DWORD chunk = kLargeChunk;
  if (!buffer) {
    buffer.reset(new (std::nothrow) std::uint8_t[kSmallChunk]);
    chunk = kSmallChunk;
  }
  md5_context md5;
  if (!buffer || !md5.ctx) return ERROR_NOT_ENOUGH_MEMORY;
  for (std::uint64_t offset = 0; offset < size;) {
    const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(chunk, size - offset));
    DWORD got = 0;
    if (const DWORD error = ReadAt(record, buffer.get(), offset, want, &got)) return error;
    if (got == 0) break;  // the file got shorter while we read it
    md5.update(buffer.get(), got);
    offset += got;
  }
  if (!md5.finish(digest)) return ERROR_GEN_FAILURE;
  return 0;
}

}  // namespace

DWORD ComputeFileMd5(FileHandleRecord* record, std::uint8_t* digest) {
  if (!files_detail::usable(record) || !digest) return ERROR_INVALID_PARAMETER;
  const std::uint64_t size = GetFileSize64(record);
  if (size == ~std::uint64_t{0}) return GetLastError();
  if (size == 0) {
    md5_context md5;
    if (!md5.ctx || !md5.finish(digest)) return ERROR_NOT_ENOUGH_MEMORY;
    return 0;
  }
  if (size > kMappedLimit) return hash_chunks(record, size, digest);
  void* view = nullptr;
  if (MapView(kViewRead | kViewUntracked, record, &view, 0, 0, nullptr) != 0) {
    return hash_chunks(record, size, digest);
  }
  md5_context md5;
  const bool hashed = md5.ctx && md5.update(view, static_cast<std::size_t>(size)) && md5.finish(digest);
  UnmapView(view, kViewUntracked, nullptr);
  if (!hashed) return ERROR_NOT_ENOUGH_MEMORY;
  return 0;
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
