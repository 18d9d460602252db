// The INI-to-registry merge: an INI file written into the registry form of a settings store, below
// HKEY_LOCAL_MACHINE\<product subkey>\properties\<location>: each section (at any depth) a subkey nested
// like the sections, each key a REG_SZ value. Names pass through DecodeSettingsKeyName on the way in.
//
// Failures throw: an INI file that does not load or a product key that does not open raise
// plx::exceptions::error with the Windows error before anything is written; registry failures afterwards
// raise the registry library's exceptions and leave what was written.
//
// Threading: the caller's thread; the registry store is not locked against other writers.
#pragma once

#include <string>

#include "base/ini/ini_section.h"
#include "platform/registry/registry.h"

namespace plx::settings {

// With `removeStale` the location key ends up mirroring the file (values of the location key itself
// stay); without it the file's entries are added or overwritten and everything else stays.
void MergeIniIntoRegistry(bool removeStale, const std::wstring& iniPath, const std::wstring& location);
// The subsections of `container` as subkeys of `key`, recursively.
void WriteIniSectionsToRegistry(const ini::ini_section& container, HKEY key, bool removeStale);
// Deletes the subkeys of `key` that `container` has no section for, and the values of the others that
// their section has no key for (names compared ignoring case, classic locale).
void RemoveStaleRegistryEntries(const ini::ini_section& container, HKEY key);

}  // namespace plx::settings
