#include "packages/files/package_md5.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/crypto/md5.h"
#include "packages/files/disk_file.h"

namespace plx::mervik {

namespace {

// The digest does not depend on the block size; each block costs the file system a read, and the files
// checked run to megabytes.
constexpr std::uint32_t kBlock = 0x10000;

}  // namespace

void ComputeMd5(const void* bytes, std::size_t length, std::uint8_t digest[16]) {
  root::md5_compute(bytes, length, digest);
}

std::uint32_t Md5File(std::uint8_t digest[16], const std::wstring& path) {
  std::memset(digest, 0, 16);
  CUFile file;
  if (!file.Open(path)) return file.LastError();
  const std::uint32_t size = file.GetSize();
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kBlock]);
  if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
  root::md5_context context;
  root::md5_init(&context);
  file.Seek(0, kSeekBegin);
  for (std::uint32_t done = 0; done < size;) {
    const std::uint32_t piece = std::min(kBlock, size - done);
    if (!file.Read(buffer.get(), piece, nullptr)) return file.LastError();
    root::md5_update(&context, buffer.get(), piece);
    done += piece;
  }
  root::md5_final(&context, digest);
  return 0;
}

}  // namespace plx::mervik
