// Registry keys of a product of the line as JSON key objects: a key and every key below it, each with the
// values of the supported types under their statistics names (telemetry/installer/statistics_keys.h).
//
// Thread safety: stateless; any thread.
#pragma once

#include <string>

#include <json/json.h>

namespace plx::stats {

enum class Z4View { native, force64, force32 };

// Appends one key object for the key `path` below HKEY_LOCAL_MACHINE in `view`, then one for every key below
// it in the order the registry lists them (a key before the keys below it); false when the key is not there.
// The walk keeps its own list of keys to visit, so a deep chain of keys costs no stack.
bool RegistryTreeToJson(const std::wstring& path, Z4View view, Json::Value& output);

}  // namespace plx::stats
