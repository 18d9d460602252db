// What the clear tool's one-time Safe Mode boot leaves on a test machine: the boot configuration store, the
// "Clear_NewGuid" value below the product's persistent-storage key and the "*plxClear" RunOnce value.
//
// Threading: the test's thread, with its machine attached.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/boot/boot_configuration.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik::testing {

inline platform::boot_store BootStore() {
  platform::boot_store_lock lock;
  platform::boot_store store;
  EXPECT_TRUE(platform::load_boot_store(store));
  return store;
}

// Empty when there is none.
inline std::wstring ClearNewGuid() {
  std::wstring value;
  registry::get_string(HKEY_CLASSES_ROOT, ProductPersistentStorageName().c_str(), L"Clear_NewGuid", value);
  return value;
}

inline std::wstring ClearRunOnceValue() {
  std::wstring value;
  return registry::get_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                              L"*plxClear", value)
             ? value
             : L"<none>";
}

}  // namespace plx::mervik::testing
