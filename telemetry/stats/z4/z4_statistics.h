// The product-line statistics of a blocked installation: for every product of the maker's line that the
// compatibility check names (issue ids 9 to 31), its registry keys, folders, service state and name, kept in
// "Z4Stats.txt" in the setup folder and posted once to the analytics collector. `LocalStorage::
// CollectZ4Statistics` (offers/local_storage.h) runs it when config.def's "Z4BlockingStats" is not 0.
//
// Thread safety: stateless; the caller's thread (the run's main thread or the GUI thread).
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

#include "products/identity/brands.h"

namespace plx::stats {

struct Z4ProductInfo {
  branding::Product family = branding::Product::unknown;
  branding::Brand brand = branding::Brand::unknown;
  std::wstring display_name;
  // Arrays, null until found.
  Json::Value install_key, uninstall_key, service_key;
  Json::Value program_folder, setup_folder, data_folder;
};

// What the machine holds of the product an issue id names; an unknown id gives the empty information.
Z4ProductInfo CollectZ4ProductInfo(std::int32_t product_id);

// The product object of the payload: the arrays that were found, "service_is_running" and "name".
Json::Value Z4ProductObject(const Z4ProductInfo& info);

}  // namespace plx::stats
