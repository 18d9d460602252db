// The core level: OS and processor detection, the brand decision and the allocation hooks.
#include "base/root/brand.h"
#include "base/root/levels_state.h"
#include "base/root/locks.h"
#include "base/root/os_version.h"
#include "base/root/root_init.h"
#include "base/root/root_state.h"
#include "platform/base/errors.h"

namespace plx::root {

namespace levels {
CRITICAL_SECTION* core_lock = nullptr;
LONG core_count = 0;
}  // namespace levels

namespace {

void publish(const CpuFeatures& features) {
  if (features.features != 0 || features.tuning != 0) CpuInfo.features = features;
  if (SystemFacts.page_size != 0) CpuInfo.page_size = SystemFacts.page_size;
}

CpuFeatures detect_processor() {
  CpuFeatures features;
  DWORD signature = 0;
  DetectCpuFeatures(&signature, nullptr, nullptr, nullptr, &features);
  return features;
}

}  // namespace

DWORD InitCore(int mode) {
  using namespace levels;
  if (mode == 1) {
    if (!core_lock) {
      core_lock = detail::new_critical_section();
      if (!core_lock) return ERROR_NOT_ENOUGH_MEMORY;
      DetectOsVersion();
      const CpuFeatures features = detect_processor();
      DetermineBrand(product_registry_root_buffer(), kProductRootCapacity);
      publish(features);
      install_allocation_hooks();
    }
    ++core_count;
  } else if (mode == 0) {
    if (core_count <= 0) {
      core_count = 0;
      return 0;
    }
    if (--core_count == 0) {
      while (dynamic_count > 0) ReleaseDynamicImports();
      detail::delete_critical_section(core_lock);
    }
  }
  return 0;
}

bool init_digest_engines(int flag) {
  if ((flag & 0xFF) != 0) {
    DetectOsVersion();
    publish(detect_processor());
    install_allocation_hooks();
  }
  return false;
}

LONG CoreReferenceCount() { return levels::core_count; }

}  // namespace plx::root
