// The diff of two packages, as the engine applies it to the older one: one record per region of the new
// package (its directory, each entry's data, and any bytes between them) up to its signature trailer,
// with the new package's signature in the header. An entry equal to the old entry of its name is an
// unchanged copy; a new entry is stored; a changed one takes the method its kinds ask for ("DIFFDBTG" the
// sorted-record merge, "DIFFDBMAP" the name-pool merge, "DIFFBS" and "DIFFPE2" a BSDIFF40 patch, anything
// else a copy/insert program), falling back to a program when its regions are not of that kind. A method
// given explicitly is used for every changed region instead. The diff is applied once before it is handed
// out: one that does not rebuild the new package exactly throws.
//
// Test tooling; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plx::repo {

enum class diff_method { by_kind, stored, program, bsdiff };

// "kind", "stored", "program" or "bsdiff"; throws std::invalid_argument for anything else.
diff_method parse_diff_method(const std::string& text);

// Both packages unpacked and signed (the new one with a 40- or 64-byte trailer).
std::vector<std::uint8_t> make_package_diff(const std::vector<std::uint8_t>& old_package,
                                            const std::vector<std::uint8_t>& new_package,
                                            diff_method method = diff_method::by_kind);

}  // namespace plx::repo
