// The two USN queries of the engine: the current update sequence number of a file (creating the volume's
// change journal when it is missing) and the trusted mark of the USN tracker driver.
//
// Thread safety: no state; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace plx::usn {

constexpr std::uint64_t journal_maximum_size = 0x2000000;     // 32 MiB
constexpr std::uint64_t journal_allocation_delta = 0x400000;  // 4 MiB

// The file's USN. `handle` is an open handle of the file or INVALID_HANDLE_VALUE (the file is then opened by
// its path); with `write_close_record` the file system first writes a close record and its USN is returned.
// Raises plx::exceptions::error. A volume without a journal gets one, and the query still fails with 1179.
std::uint64_t GetFileUsn(const std::wstring& path, HANDLE handle, bool write_close_record);

// Asks the USN tracker driver to mark the file of `handle` as trusted; nothing when the driver is not
// installed. Raises plx::exceptions::error.
void MarkFileTrusted(HANDLE handle);

}  // namespace plx::usn
