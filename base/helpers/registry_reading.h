// Opening a registry key for reading (query values and enumerate sub-keys) and listing its sub-keys through
// the registry library; failures raise the registry library's exceptions.
//
// Thread safety: as the registry library: separate objects on separate threads.
#pragma once

#include <string>
#include <vector>

#include "system/registry/key.h"

namespace plx::registry {

using reading_key = key<KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS>;

// An open key (not owned) or a described key, opened with access 9.
reading_key OpenForReading(const key_vessel& key_or_path);

// The names of the key's sub-keys with the key they came from, positioned at the first name.
struct subkey_list {
  key_vessel key;
  std::vector<std::wstring> names;
  std::size_t position = 0;  // index of the current name
};

subkey_list ListSubkeys(const key_vessel& key);

}  // namespace plx::registry
