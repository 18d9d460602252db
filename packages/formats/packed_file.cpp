#include "packages/formats/packed_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/files/operations/file_operations.h"
#include "base/log/front_end.h"
#include "packages/formats/chunk_stream.h"
#include "packages/formats/data_packer.h"
#include "packages/files/disk_file.h"

namespace plx::mervik {

namespace {

constexpr char kMagicZlib[] = "PLXsetupFPkgFile";
constexpr char kMagicLzma[] = "PLXsetupFPkgFil3";
constexpr std::size_t kMagicSize = 16;

// Releases the block on every path out of the unpacking.
struct BlockHold {
  CGenFile& file;
  const std::uint8_t* block;
  ~BlockHold() {
    if (block) file.ReleaseBlock(block);
  }
};

}  // namespace

int PackerOfMagic(const std::uint8_t* magic16) {
  if (std::memcmp(magic16, kMagicZlib, kMagicSize) == 0) return kPackerZlib;
  if (std::memcmp(magic16, kMagicLzma, kMagicSize) == 0) return kPackerLzma;
  return 0;
}

std::uint32_t UnpackStream(CGenFile& file, std::vector<std::uint8_t>& out, int* packer_code) {
  try {
    file.Seek(0, kSeekBegin);
    std::uint8_t header[kPackedHeaderSize];
    std::uint32_t got = 0;
    if (!file.Read(header, kPackedHeaderSize, &got) || got != kPackedHeaderSize) return kErrorNotPacked;
    const int packer_kind = PackerOfMagic(header);
    if (packer_kind == 0) return kErrorNotPacked;
    const std::uint32_t unpacked_size = ReadLe32(header + 16);
    const std::uint32_t packed_size = ReadLe32(header + 20);
    BlockHold hold{file, file.ReadBlock(packed_size)};
    if (!hold.block) return ERROR_NOT_ENOUGH_MEMORY;
    const std::unique_ptr<DataPacker> packer = CreateDataPacker(packer_kind);
    if (!packer) return ERROR_NOT_ENOUGH_MEMORY;
    // The header's size bounds nothing: the output grows with what the data really decodes to.
    const int code = DecodeGrowing(
        unpacked_size, packed_size,
        [&](std::uint8_t* destination, std::size_t* length) {
          return packer->Unpack(hold.block, packed_size, destination, length);
        },
        out);
    const std::size_t produced = out.size();
    if (packer_code) *packer_code = code;
    // Fewer bytes than announced would leave zeros standing in for content.
    return code == 0 && produced == unpacked_size ? 0 : kErrorNotPacked;
  } catch (...) {
    return kErrorNotPacked;
  }
}

std::uint32_t UnpackFile(const std::wstring& path, std::vector<std::uint8_t>& out, int* packer_code) {
  CUFile file;
  if (!file.Open(path)) return file.LastError();
  return UnpackStream(file, out, packer_code);
}

std::uint32_t UnpackBuffer(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                           int* packer_code) {
  if (size == 0) return ERROR_NOT_ENOUGH_MEMORY;
  if (size > UINT32_MAX) return kErrorNotPacked;
  std::vector<std::uint8_t> unpacked;
  // UnpackStream only reads the memory file.
  CMFile file(const_cast<std::uint8_t*>(data), static_cast<std::uint32_t>(size));
  const std::uint32_t result = UnpackStream(file, unpacked, packer_code);
  if (result == 0) out.swap(unpacked);
  return result;
}

std::uint32_t UnpackBufferInPlace(std::vector<std::uint8_t>& buffer, int* packer_code) {
  return UnpackBuffer(buffer.data(), buffer.size(), buffer, packer_code);
}

std::uint32_t SaveBufferVpx(const std::wstring& path, const std::uint8_t* bytes, std::uint32_t length) {
  static const log::LogSite create_site("supp", "5A1E0B01", __LINE__);
  static const log::LogSite write_site("supp", "5A1E0B01", __LINE__);
  CUFile file;
  if (!file.Create(path)) {
    log::Error(create_site, L"SaveBufferVpx: cfPkg.Create({}) has failed, error {}", path, file.LastError());
    return file.LastError();
  }
  if (!file.Write(bytes, length, nullptr)) {
    log::Error(write_site, L"SaveBufferVpx: cfPkg.Write({}) has failed, error {}", path, file.LastError());
    return file.LastError();
  }
  return 0;
}

std::uint32_t UnpackPackageFile(const std::wstring& source, const std::wstring* target) {
  FILETIME access{};
  bool have_time = false;
  {
    const HANDLE handle = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      have_time = GetFileTime(handle, nullptr, &access, nullptr) != FALSE;
      CloseHandle(handle);
    }
  }
  std::vector<std::uint8_t> unpacked;
  const std::uint32_t result = UnpackFile(source, unpacked, nullptr);
  if (result != 0) {
    if (!target) return result;
    return files::copy_file(source, *target, true, 10) ? 0 : GetLastError();
  }
  const std::wstring& destination = target ? *target : source;
  const std::uint32_t saved = SaveBufferVpx(destination, unpacked.data(), static_cast<std::uint32_t>(unpacked.size()));
  if (saved != 0 || !have_time) return saved;
  const HANDLE handle = CreateFileW(source.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    SetFileTime(handle, nullptr, &access, &access);
    CloseHandle(handle);
  }
  return 0;
}

int PackBuffer(int packer_kind, const std::vector<std::uint8_t>& plain, std::vector<std::uint8_t>& out) {
  const std::unique_ptr<DataPacker> packer = CreateDataPacker(packer_kind);
  if (!packer || plain.size() > UINT32_MAX) return -1;
  std::size_t packed = packer->MaxPackedSize(plain.size());
  out.assign(kPackedHeaderSize + packed, 0);
  const int code = packer->Pack(plain.data(), plain.size(), out.data() + kPackedHeaderSize, &packed);
  if (code != 0) {
    out.clear();
    return code;
  }
  out.resize(kPackedHeaderSize + packed);
  std::vector<std::uint8_t> header(packer_kind == kPackerZlib ? kMagicZlib : kMagicLzma,
                                   (packer_kind == kPackerZlib ? kMagicZlib : kMagicLzma) + kMagicSize);
  AppendLe32(header, static_cast<std::uint32_t>(plain.size()));
  AppendLe32(header, static_cast<std::uint32_t>(packed));
  std::copy(header.begin(), header.end(), out.begin());
  return 0;
}

}  // namespace plx::mervik
