// The simulated address space of a process of the machine (the blocks native.h describes), synthesised
// from the machine's process table on every read, and the handle checks the native process calls share.
//
// Thread safety: every function may be called from any thread; each takes the kernel lock itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/processes/detail/process_object.h"
#include "platform/base/types.h"

namespace plx::platform::detail {

// What a process's blocks are made of.
struct process_facts {
  std::wstring image;  // empty when the process has no Windows image
  std::wstring command_line;  // empty when the process was started from outside the machine
  DWORD pid = 0;
  DWORD parent_pid = 0;
  DWORD exit_code = k_still_active;
  bool wow64 = false;
};

// The facts of the process `id` names; false (with ERROR_INVALID_HANDLE set) once its table entry was reused.
bool facts_of_process(const process_identity& id, process_facts& out);

// Copies up to `size` bytes at `address` of the process's address space into `out`; returns how many were
// copied: fewer than `size` when the range leaves a block, 0 when it starts outside every block.
std::size_t read_process_memory(const process_facts& facts, std::uint64_t address, void* out, std::size_t size);

// The identity behind a process handle (or the pseudo handle) when it grants one of `rights` (0: any);
// sets the last error (ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED) otherwise.
bool process_identity_of(HANDLE process, DWORD rights, process_identity& out);

// Marks the process as ending (RtlDllShutdownInProgress answers TRUE from then on).
void begin_process_shutdown();

}  // namespace plx::platform::detail
