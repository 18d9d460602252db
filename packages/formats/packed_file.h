// The packed wrapper: a 16-byte magic naming the packer ("PLXsetupFPkgFile" zlib, "PLXsetupFPkgFil3" LZMA),
// the unpacked and packed sizes (u32 little-endian), then the packed data. Anything else is plain. Unpacking
// succeeds only when the packer produced exactly the announced number of bytes; the announced size is never
// allocated on trust (the output grows as the data decodes).
//
// Threading: stateless functions; the file objects they are handed belong to the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packages/files/gen_file.h"

namespace plx::mervik {

inline constexpr std::uint32_t kErrorNotPacked = 0xA002;
inline constexpr std::size_t kPackedHeaderSize = 24;

// The packer code of a 16-byte magic, 0 for none.
int PackerOfMagic(const std::uint8_t* magic16);

std::uint32_t UnpackStream(CGenFile& file, std::vector<std::uint8_t>& out, int* packer_code = nullptr);
std::uint32_t UnpackFile(const std::wstring& path, std::vector<std::uint8_t>& out, int* packer_code = nullptr);
// Replaces a packed buffer's content by its unpacked bytes; on failure the buffer is unchanged.
std::uint32_t UnpackBufferInPlace(std::vector<std::uint8_t>& buffer, int* packer_code = nullptr);
// Unpacks the packed bytes [data, data + size), only read, into `out`; on failure `out` is unchanged.
std::uint32_t UnpackBuffer(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                           int* packer_code = nullptr);
// Unpacks a package file on disk to the target, or over itself without one (keeping its access time as both
// its access and modification time); a plain source is copied to a given target.
std::uint32_t UnpackPackageFile(const std::wstring& source, const std::wstring* target = nullptr);
std::uint32_t SaveBufferVpx(const std::wstring& path, const std::uint8_t* bytes, std::uint32_t length);

// The wrapped form of `plain` with the given packer; the packer's code, 0 on success.
int PackBuffer(int packer, const std::vector<std::uint8_t>& plain, std::vector<std::uint8_t>& out);

}  // namespace plx::mervik
