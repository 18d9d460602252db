// What the process's address space holds at an address (VirtualQuery). For an address inside a mapped view
// the answer gives the view's base, its size in whole pages from the page of the address on, MEM_COMMIT and
// MEM_MAPPED; inside a loaded module's image, the module's HMODULE as the allocation base (as Windows gives
// the module base) with MEM_IMAGE; elsewhere in the process (heap, stacks) the private region that holds it.
//
// Thread safety: may be called from any thread.
#pragma once

#include "platform/memory/memory.h"
#include "platform/base/types.h"

constexpr DWORD MEM_FREE = 0x00010000;
constexpr DWORD MEM_PRIVATE = 0x00020000;
constexpr DWORD MEM_MAPPED = 0x00040000;
constexpr DWORD MEM_IMAGE = 0x01000000;

struct MEMORY_BASIC_INFORMATION {
  PVOID BaseAddress;
  PVOID AllocationBase;
  DWORD AllocationProtect;
  WORD PartitionId;
  SIZE_T RegionSize;
  DWORD State;
  DWORD Protect;
  DWORD Type;
};
using PMEMORY_BASIC_INFORMATION = MEMORY_BASIC_INFORMATION*;

// The bytes written to `buffer`; 0 with ERROR_INVALID_PARAMETER for an address the process has not mapped or
// a buffer shorter than the structure.
SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION buffer, SIZE_T length);
