// The exact command line of each process the machine started, kept beside its process table in the machine
// root ("process_command_lines/<pid>-<start ticks>"). A process started from outside the machine has none.
//
// Thread safety: any thread; each process's record is written once, before the process runs.
#pragma once

#include <cstdint>
#include <string>

namespace plx::platform::detail {

void record_command_line(std::int32_t pid, std::uint64_t start_ticks, const std::wstring& command_line);
// False when the process has no recorded command line.
bool recorded_command_line(std::int32_t pid, std::uint64_t start_ticks, std::wstring& command_line);

}  // namespace plx::platform::detail
