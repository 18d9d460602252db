// The diff server's answer of a cross diff (docs/formats/cross-diff.md): the "PLXDiff" container around the
// diff that rebuilds a target package from a source package, signed as the servers publish diffs.
//
// Test tooling; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/repo/package_differ.h"

namespace plx::repo {

// The container around `diff`, its length field the diff's size.
std::vector<std::uint8_t> cross_diff_container(const std::vector<std::uint8_t>& diff);

// The answer that rebuilds `target` from `source` (either may be packed; both signed).
std::vector<std::uint8_t> make_cross_diff_answer(std::vector<std::uint8_t> source, std::vector<std::uint8_t> target,
                                                 diff_method method = diff_method::by_kind);

}  // namespace plx::repo
