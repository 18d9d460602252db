#include "base/helpers/registry_reading.h"

namespace plx::registry {

reading_key OpenForReading(const key_vessel& key_or_path) {
  return reading_key(key_or_path.open(KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS));
}

subkey_list ListSubkeys(const key_vessel& key) {
  return subkey_list{key, key.enum_subkeys(), 0};
}

}  // namespace plx::registry
