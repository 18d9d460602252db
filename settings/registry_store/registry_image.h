// The registry form of a settings value, as the registry store writes it: the registry type and the bytes
// handed to the registry functions (texts as wide characters, each followed by a NUL character).
// The store's change detection hashes the same bytes, so that a value the store wrote compares equal when it
// is read back.
//
// Threading: pure functions.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/registry/registry.h"
#include "settings/values/value.h"

namespace plx::settings_accessor {

struct registry_image {
  DWORD type = REG_NONE;
  std::vector<std::uint8_t> bytes;
};

// Code 50 "settings_lite cannot write std::monostate to registry" for an empty value and "settings_lite cannot
// write ANSI strings to registry" for a narrow text, unless `narrow_as_wide` asks for narrow texts as UTF-16.
registry_image ToRegistryImage(const settings_lite::Value& value, bool narrow_as_wide = false);

}  // namespace plx::settings_accessor
