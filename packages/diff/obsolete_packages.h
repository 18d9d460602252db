// Clean-up of superseded package files beside the diff storage: the full packages and diffs of a package
// ("prefix-VERSION.vpx", "prefix-FROM-TO.vpx") whose version number is older than the current one (or
// newer, when asked), except the version to keep; and the per-architecture names of the setup operations.
//
// Threading: stateless; callers serialise work on one folder.
#pragma once

#include <cstdint>
#include <string>

namespace plx::mervik {

inline constexpr std::uint32_t kKeepNoVersion = 0xFFFFFFFF;

// Deletes the files of the folder matching "prefix-*.vpx" whose hexadecimal number after "prefix-" (up to
// the first non-hex character) is not `keep` and is below `current`, or above it when `remove_newer`.
// True when any file was deleted.
bool DeleteObsoletePackages(const std::wstring& folder, const std::wstring& prefix, std::uint32_t current,
                            bool remove_newer, std::uint32_t keep);
// The same for a part's files: the prefix "part-" + part name.
bool DeletePartObsoletePackages(const std::wstring& folder, const std::wstring& part, std::uint32_t current,
                                bool remove_newer, std::uint32_t keep);

// name + "_" + suffix.
std::wstring JoinWithUnderscore(const std::wstring& name, const std::wstring& suffix);

}  // namespace plx::mervik
