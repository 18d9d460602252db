#include "base/root/root_state.h"

#include <cstdlib>

#include "platform/base/errors.h"
#include "platform/memory/memory.h"

namespace plx::root {

cpu_info_record CpuInfo{};
allocation_hooks_record AllocationHooks{};
nt_imports_record NtImports{};
mapping_parameters_record MappingParameters{};
SECURITY_ATTRIBUTES DefaultSecurityAttributes{};

namespace {

constexpr DWORD kBadArguments = 160;  // ERROR_BAD_ARGUMENTS

DWORD virtual_allocate(void** base, SIZE_T size, DWORD allocation_type, DWORD protect) {
  if (!base || size == 0) return ERROR_INVALID_PARAMETER;
  void* memory = VirtualAlloc(*base, size, allocation_type, protect);
  if (!memory) return GetLastError();
  *base = memory;
  return 0;
}

DWORD virtual_free(void* address, SIZE_T size, DWORD free_type) {
  if (!address) return ERROR_INVALID_PARAMETER;
  if (free_type & MEM_RELEASE) size = 0;
  return VirtualFree(address, size, free_type) ? 0 : GetLastError();
}

DWORD invoke_handler(const handler_record* record) {
  if (!record || !record->callback) return kBadArguments;
  return record->callback(record->user_data);
}

}  // namespace

void install_allocation_hooks() {
  AllocationHooks.allocate = [](std::size_t bytes) { return std::malloc(bytes); };
  AllocationHooks.free = [](void* memory) { std::free(memory); };
  AllocationHooks.virtual_allocate = virtual_allocate;
  AllocationHooks.virtual_free = virtual_free;
  AllocationHooks.invoke_handler = invoke_handler;
}

mapping_parameters_record compute_mapping_parameters(DWORD granularity) {
  mapping_parameters_record p{};
  p.granularity = granularity;
  const bool power_of_two = granularity != 0 && (granularity & (granularity - 1)) == 0;
  p.alignment_mask = power_of_two ? 0u - granularity : 0;
  p.power_of_two = power_of_two ? ~0u : 0;
  const std::uint64_t window = 60ull * granularity;
  p.window = window > 0xC0000003ull ? 0xC0000000u : static_cast<DWORD>(window);
  p.read_unit = 2 * granularity;
  return p;
}

}  // namespace plx::root
