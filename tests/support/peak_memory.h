// The peak memory of the test process (its resident high-water mark), for checks that reading a hostile
// input costs a small multiple of the input or of its real output. A process keeps one mark for its whole
// life, so a check runs the reading in a child of its own (a death-test child: fresh mark, nothing of other
// tests in it) and compares the mark before and after.
//
// Thread safety: any thread; the mark is the process's.
#pragma once

#include <cstdint>
#include <functional>

namespace plx::testing {

// The process's resident high-water mark in bytes; 0 when the system does not tell.
std::uint64_t peak_memory_bytes();

// Runs `reading` in this process and exits it: code 0 when the high-water mark grew by at most `limit` bytes,
// 1 (with the growth on stderr) when it grew more. `after` runs before the exit, which skips the test's own
// tear-down (a child's machine folder is removed there). Meant as the statement of EXPECT_EXIT.
[[noreturn]] void exit_with_peak_growth_check(const std::function<void()>& reading, std::uint64_t limit,
                                              const std::function<void()>& after = {});

}  // namespace plx::testing
