// Virtual memory: each reservation is one anonymous mapping, inaccessible until committed. Committing changes
// the pages' protection; decommitting replaces them with fresh inaccessible pages, so that their contents are
// gone and a later commit reads zero, as on Windows. The table of reservations lets VirtualFree and commits
// inside a reservation check their addresses.
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/memory/memory.h"

namespace {

constexpr std::uintptr_t k_page = 4096;

struct reservation_table {
  std::mutex lock;
  std::map<std::uintptr_t, std::size_t> reservations;  // base -> length
};

reservation_table& table() {
  static auto* t = new reservation_table;  // outlives static destructors of other modules
  return *t;
}

bool protection_of(DWORD protect, int& prot) {
  switch (protect) {
    case PAGE_NOACCESS: prot = PROT_NONE; return true;
    case PAGE_READONLY: prot = PROT_READ; return true;
    case PAGE_READWRITE: prot = PROT_READ | PROT_WRITE; return true;
    case PAGE_EXECUTE: prot = PROT_EXEC; return true;
    case PAGE_EXECUTE_READ: prot = PROT_READ | PROT_EXEC; return true;
    case PAGE_EXECUTE_READWRITE: prot = PROT_READ | PROT_WRITE | PROT_EXEC; return true;
    default: return false;
  }
}

// The pages covering [address, address + size); false when the range wraps around.
bool page_range(std::uintptr_t address, std::size_t size, std::uintptr_t& base, std::size_t& length) {
  if (size > UINTPTR_MAX - address - (k_page - 1)) return false;
  base = address & ~(k_page - 1);
  length = ((address + size + k_page - 1) & ~(k_page - 1)) - base;
  return true;
}

// The reservation that holds the whole range, or end(). Call with the lock held.
std::map<std::uintptr_t, std::size_t>::iterator holder(reservation_table& t, std::uintptr_t base,
                                                       std::size_t length) {
  auto it = t.reservations.upper_bound(base);
  if (it == t.reservations.begin()) return t.reservations.end();
  --it;
  if (base + length > it->first + it->second) return t.reservations.end();
  return it;
}

LPVOID fail(DWORD code) {
  SetLastError(code);
  return nullptr;
}

}  // namespace

LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocation_type, DWORD protect) {
  int prot = 0;
  if (size == 0 || (allocation_type & ~(MEM_COMMIT | MEM_RESERVE)) != 0 ||
      (allocation_type & (MEM_COMMIT | MEM_RESERVE)) == 0 || !protection_of(protect, prot)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  std::uintptr_t base = 0;
  std::size_t length = 0;
  if (!page_range(reinterpret_cast<std::uintptr_t>(address), size, base, length)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  if ((allocation_type & MEM_RESERVE) || !address) {
    const int initial = (allocation_type & MEM_COMMIT) ? prot : PROT_NONE;
    const int placement = address ? MAP_FIXED_NOREPLACE : 0;
    void* p = mmap(reinterpret_cast<void*>(base), length, initial,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | placement, -1, 0);
    if (p == MAP_FAILED) return fail(errno == ENOMEM && !address ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_ADDRESS);
    if (address && reinterpret_cast<std::uintptr_t>(p) != base) {  // a kernel that took the address as a hint
      munmap(p, length);
      return fail(ERROR_INVALID_ADDRESS);
    }
    t.reservations[reinterpret_cast<std::uintptr_t>(p)] = length;
    return p;
  }
  if (holder(t, base, length) == t.reservations.end()) return fail(ERROR_INVALID_ADDRESS);
  if (mprotect(reinterpret_cast<void*>(base), length, prot) != 0) return fail(ERROR_NOT_ENOUGH_MEMORY);
  return reinterpret_cast<LPVOID>(base);
}

BOOL WINAPI VirtualFree(LPVOID address, SIZE_T size, DWORD free_type) {
  if (free_type != MEM_RELEASE && free_type != MEM_DECOMMIT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  if (free_type == MEM_RELEASE) {
    if (size != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    auto it = t.reservations.find(where);
    if (!address || it == t.reservations.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    munmap(address, it->second);
    t.reservations.erase(it);
    return TRUE;
  }
  std::uintptr_t base = 0;
  std::size_t length = 0;
  if (size == 0) {
    auto it = t.reservations.find(where);
    if (!address || it == t.reservations.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    base = it->first;
    length = it->second;
  } else if (!page_range(where, size, base, length)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  } else if (!address || holder(t, base, length) == t.reservations.end()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  void* p = mmap(reinterpret_cast<void*>(base), length, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  if (p == MAP_FAILED) {
    plx::platform::set_last_error_from_errno(errno);
    return FALSE;
  }
  return TRUE;
}
