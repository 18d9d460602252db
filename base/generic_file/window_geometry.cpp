#include "base/generic_file/window_geometry.h"

#include "base/root/root_state.h"
#include "platform/windows.h"

namespace plx::root::window_geometry {
namespace {

const mapping_parameters_record& parameters() {
  if (MappingParameters.granularity != 0) return MappingParameters;
  static const mapping_parameters_record computed = [] {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return compute_mapping_parameters(info.dwAllocationGranularity ? info.dwAllocationGranularity : 65536);
  }();
  return computed;
}

}  // namespace

DWORD granularity() { return parameters().granularity; }
DWORD default_window() { return parameters().window; }
DWORD read_unit() { return parameters().read_unit; }

DWORD page_size() {
  if (CpuInfo.page_size != 0) return CpuInfo.page_size;
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwPageSize ? info.dwPageSize : 4096;
}

ULONGLONG round_up(ULONGLONG size) {
  const ULONGLONG g = granularity();
  if (size == 0) return g;
  const ULONGLONG rounded = (size + g - 1) / g * g;
  if (rounded <= 0xFFFFFFFFull) return rounded;
  // The last granule below 4 GiB cannot be rounded up in 32 bits; the largest 32-bit window still covers it.
  return size <= 0xFFFFFFFFull ? 0xFFFFFFFFull : ~0ull;
}

ULONGLONG align_down(ULONGLONG offset) {
  const ULONGLONG g = granularity();
  return offset / g * g;
}

}  // namespace plx::root::window_geometry
