// The check of a downloaded file's bytes in memory: a valid signature, equal to the expected value when one
// is given; a compressed file is signed, packed and signed again, so both forms are checked, the bytes are
// unpacked in between and the expected value is compared with the unpacked form's signature. A plain file can
// also be checked in a view of the file through its open handle, without a copy of its bytes, and a compressed
// one unpacked from such a view.
//
// Threading: stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::downloader {

// 0, 0xA001 (no valid signature), 0xA006 (valid, another value than `expected`), 0xA002 (compressed bytes
// that do not unpack) or the code of a failed view; `name` only names the file in the log. On success a
// compressed `content` holds the unpacked bytes.
std::uint32_t VerifyDownloadedContent(std::vector<std::uint8_t>& content, bool compressed,
                                      const std::vector<std::uint8_t>& expected, const std::wstring& name);

// The check of a plain (not compressed) file through `file`, a handle with read access whose sharing keeps
// writers out while it is open, so that the bytes checked stay the bytes the file holds: 0, 0xA001 (also for
// bytes that could not be viewed or read) or 0xA006 as above, logged alike, or the system code of a handle
// that is no open file (nothing decided, not logged).
std::uint32_t VerifyDownloadedFile(HANDLE file, const std::vector<std::uint8_t>& expected, const std::wstring& name);

// The check of a compressed file through `file` as above, in one view of the file: both signatures as
// VerifyDownloadedContent checks them, the unpacked bytes left in `content` (0 or the verdicts above), or the
// system code of a file that could not be viewed (nothing decided, not logged).
std::uint32_t VerifyDownloadedPackedFile(HANDLE file, const std::vector<std::uint8_t>& expected,
                                         const std::wstring& name, std::vector<std::uint8_t>& content);

}  // namespace plx::downloader
