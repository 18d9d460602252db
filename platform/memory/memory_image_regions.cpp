#include "platform/memory/detail/memory_image_regions.h"

#include <link.h>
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

// The loaded segment that holds `address`, from the loader's own program headers: no file is read, so a
// caller asking for its module once per installed file pays no procfs parse.
bool find_segment(std::uintptr_t address, std::uintptr_t& start, std::uintptr_t& end) {
  struct search {
    std::uintptr_t address;
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
  } wanted{address};
  const auto visit = [](dl_phdr_info* info, std::size_t, void* data) {
    auto& w = *static_cast<search*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
      const ElfW(Phdr)& header = info->dlpi_phdr[i];
      if (header.p_type != PT_LOAD) continue;
      const std::uintptr_t from = info->dlpi_addr + header.p_vaddr;
      if (w.address < from || w.address >= from + header.p_memsz) continue;
      const std::uintptr_t page = page_size();
      w.start = from & ~(page - 1);
      w.end = (from + header.p_memsz + page - 1) & ~(page - 1);
      return 1;
    }
    return 0;
  };
  if (::dl_iterate_phdr(visit, &wanted) == 0) return false;
  start = wanted.start;
  end = wanted.end;
  return true;
}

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
  void* const module = module_of_address(address);
  if (!(module && find_segment(addr, start, end)) && !find_region(addr, start, end)) return false;
  const std::uintptr_t page = addr & ~(page_size() - 1);
  out = MEMORY_BASIC_INFORMATION{};
  out.BaseAddress = reinterpret_cast<PVOID>(page);
  out.RegionSize = end - page;
  out.State = MEM_COMMIT;
  if (module) {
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
