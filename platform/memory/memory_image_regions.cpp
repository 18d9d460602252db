#include "platform/memory/detail/memory_image_regions.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/modules/detail/module_table.h"
#include "platform/memory/memory_regions.h"
#include "platform/memory/page_protection.h"

namespace plx::platform::detail {

namespace {

std::uintptr_t page_size() { return static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)); }

// The region of /proc/self/maps that holds `address`.
bool find_region(std::uintptr_t address, std::uintptr_t& start, std::uintptr_t& end) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const std::size_t dash = line.find('-');
    if (dash == std::string::npos) continue;
    const std::uintptr_t from = std::stoull(line.substr(0, dash), nullptr, 16);
    const std::uintptr_t to = std::stoull(line.substr(dash + 1), nullptr, 16);
    if (address >= from && address < to) {
      start = from;
      end = to;
      return true;
    }
  }
  return false;
}

}  // namespace

bool query_unmapped_region(const void* address, MEMORY_BASIC_INFORMATION& out) {
  const auto addr = reinterpret_cast<std::uintptr_t>(address);
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  if (!find_region(addr, start, end)) return false;
  const std::uintptr_t page = addr & ~(page_size() - 1);
  out = MEMORY_BASIC_INFORMATION{};
  out.BaseAddress = reinterpret_cast<PVOID>(page);
  out.RegionSize = end - page;
  out.State = MEM_COMMIT;
  if (void* module = module_of_address(address)) {
    // A module's HMODULE is its loader handle, which is what FindResourceW and LoadStringW take.
    out.AllocationBase = module;
    out.AllocationProtect = PAGE_EXECUTE_READ;
    out.Protect = PAGE_EXECUTE_READ;
    out.Type = MEM_IMAGE;
  } else {
    out.AllocationBase = reinterpret_cast<PVOID>(start);
    out.AllocationProtect = PAGE_READWRITE;
    out.Protect = PAGE_READWRITE;
    out.Type = MEM_PRIVATE;
  }
  return true;
}

}  // namespace plx::platform::detail
