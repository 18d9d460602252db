// The merge of new default settings into the user's settings: the differences between the old and the new
// defaults applied to the user's INI (scan tasks renumbered behind the new defaults), and the registry form of
// the settings tree, read and written back with each value's registry type.
//
// Threading: stateless functions; any thread.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "base/ini/ini_file.h"
#include "platform/base/types.h"

namespace plx::mervik::exports {

// Registry types of the values read from the registry, by (dotted section path, key name), both folded.
using ValueTypes = std::map<std::pair<std::wstring, std::wstring>, DWORD>;

// Applies to `work` what changed from `old_defaults` to `new_defaults`: removed keys erased, changed and
// added keys set to the new default, the user's own "Scanner" tasks moved up behind the added default ones.
void MergeDefaults(const ini::ini_section& old_defaults, const ini::ini_section& new_defaults, ini::ini_section& work);

// The tree below HKEY_LOCAL_MACHINE\`key` as sections (sub-keys, nested as deep as an INI may nest) of keys
// (REG_SZ text, REG_DWORD unsigned and REG_QWORD signed decimal; other types skipped). False when the key
// cannot be read.
bool ReadRegistrySettings(const std::wstring& key, ini::ini_section& out, ValueTypes& types);

// Writes every section of `settings` as a sub-key of HKEY_LOCAL_MACHINE\`key`, nested sections as nested
// sub-keys. A value read from the registry keeps its type while its text still fits it; any other value made
// only of decimal digits that fits 32 bits becomes REG_DWORD, everything else REG_SZ.
void WriteRegistrySettings(const std::wstring& key, const ini::ini_section& settings, const ValueTypes& types);

}  // namespace plx::mervik::exports
