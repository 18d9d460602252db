/*
 * Changes the protection of pages inside loaded modules and reports what it was before.
 * VirtualProtect translates the Windows constant to mprotect bits, checks that the range lies in
 * one module, widens it to whole pages and reads the old protection from /proc/self/maps before
 * changing anything. Addresses outside a loaded module are refused.
 */
#include "platform/memory/image_protection.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/base/errors.h"
#include "platform/memory/page_protection.h"
#include "platform/modules/detail/module_table.h"
#include "platform/processes/processes.h"

namespace {

std::uintptr_t page_size() { return static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)); }

// Matches the whole value, so a constant combined with any modifier bit is refused. Copy-on-write
// constants become plain read and write, and protect_of later reports them as such.
bool prot_of(DWORD protect, int& prot) {
  switch (protect) {
    case PAGE_NOACCESS: prot = PROT_NONE; return true;
    case PAGE_READONLY: prot = PROT_READ; return true;
    case PAGE_READWRITE:
    case PAGE_WRITECOPY: prot = PROT_READ | PROT_WRITE; return true;
    case PAGE_EXECUTE: prot = PROT_EXEC; return true;
    case PAGE_EXECUTE_READ: prot = PROT_READ | PROT_EXEC; return true;
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: prot = PROT_READ | PROT_WRITE | PROT_EXEC; return true;
    default: return false;
  }
}

// Takes the permission field of a maps line: "r-xp" gives PAGE_EXECUTE_READ. Windows has no
// write-only page, so "w" without "r" still reads as PAGE_READWRITE.
DWORD protect_of(const std::string& perms) {
  const bool r = perms.size() > 0 && perms[0] == 'r';
  const bool w = perms.size() > 1 && perms[1] == 'w';
  const bool x = perms.size() > 2 && perms[2] == 'x';
  if (x) return w ? PAGE_EXECUTE_READWRITE : (r ? PAGE_EXECUTE_READ : PAGE_EXECUTE);
  if (w) return PAGE_READWRITE;
  return r ? PAGE_READONLY : PAGE_NOACCESS;
}

// The protection of the page at `page` as the kernel has it; false when nothing is mapped there.
bool current_protection(std::uintptr_t page, DWORD& protect) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    if (dash == std::string::npos || space == std::string::npos) continue;
    // A line starts like "7f0000000000-7f0000002000 r-xp": hexadecimal, with the end address
    // excluded.
    const std::uintptr_t from = std::stoull(line.substr(0, dash), nullptr, 16);
    const std::uintptr_t to = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
    if (page >= from && page < to) {
      protect = protect_of(line.substr(space + 1, 4));
      return true;
    }
  }
  return false;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL WINAPI VirtualProtect(LPVOID address, SIZE_T size, DWORD new_protect, PDWORD old_protect) {
  if (!old_protect) return fail(ERROR_NOACCESS);
  int prot = 0;
  if (size == 0 || !prot_of(new_protect, prot)) return fail(ERROR_INVALID_PARAMETER);
  const auto first = reinterpret_cast<std::uintptr_t>(address);
  // Compares without adding, as the sum could wrap. At 0xFFFFFFFFFFFFF000 a size of 0x1000 just
  // passes and 0x1001 fails.
  if (size - 1 > UINTPTR_MAX - first) return fail(ERROR_INVALID_ADDRESS);
  const std::uintptr_t last = first + size - 1;
  void* const module = plx::platform::detail::module_of_address(address);
  if (!module || plx::platform::detail::module_of_address(reinterpret_cast<const void*>(last)) != module) {
    return fail(ERROR_INVALID_ADDRESS);
  }
  // Whole pages are affected: with 4096-byte pages, 2 bytes at 0x1FFF cover 0x1000 up to 0x3000.
  const std::uintptr_t base = first & ~(page_size() - 1);
  const std::uintptr_t end = (last | (page_size() - 1)) + 1;
  DWORD previous = 0;
  // Must run before mprotect, which replaces the old value. Only the first page is looked up, so
  // its protection stands for the whole range.
  if (!current_protection(base, previous)) return fail(ERROR_INVALID_ADDRESS);
  if (::mprotect(reinterpret_cast<void*>(base), end - base, prot) != 0) return fail(ERROR_INVALID_ADDRESS);
  *old_protect = previous;
  return TRUE;
}

// Only the process handle is checked; the address range is ignored.
BOOL WINAPI FlushInstructionCache(HANDLE process, LPCVOID, SIZE_T) {
  if (process != GetCurrentProcess() && GetProcessId(process) == 0) return fail(ERROR_INVALID_HANDLE);
  return TRUE;
}
