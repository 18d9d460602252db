// The check of a downloaded file's bytes in memory: a valid signature, equal to the expected value when one
// is given; a compressed file is signed, packed and signed again, so both forms are checked, the bytes are
// unpacked in between and the expected value is compared with the unpacked form's signature.
//
// Threading: stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plx::downloader {

// 0, 0xA001 (no valid signature), 0xA006 (valid, another value than `expected`), 0xA002 (compressed bytes
// that do not unpack) or the code of a failed view; `name` only names the file in the log. On success a
// compressed `content` holds the unpacked bytes.
std::uint32_t VerifyDownloadedContent(std::vector<std::uint8_t>& content, bool compressed,
                                      const std::vector<std::uint8_t>& expected, const std::wstring& name);

}  // namespace plx::downloader
