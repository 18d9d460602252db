// MD5 digests of extracted data and of files in place, compared with the digests a package directory holds.
//
// Threading: stateless functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plx::mervik {

void ComputeMd5(const void* bytes, std::size_t length, std::uint8_t digest[16]);
// 0, or the error of opening the file (87 for a size it cannot tell, 8 without memory).
std::uint32_t Md5File(std::uint8_t digest[16], const std::wstring& path);

}  // namespace plx::mervik
