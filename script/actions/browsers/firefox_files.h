// The two Firefox files the extension actions read: a user's profiles.ini, which names the profile folders,
// and a profile's extension list extensions.json, whose entry for the add-on is pointed at the placed
// package. Both come from folders the user writes, so their bytes are outside input.
//
// Threading: plain functions without state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plx::repository::firefox {

// The "Path" values (empty when absent) of the sections Profile0, Profile1, … up to the first missing one;
// nothing for a text that does not parse.
std::vector<std::wstring> ProfilePaths(const std::vector<std::uint8_t>& profiles_ini);

// The add-on's entry of the list as placed: "location" "app-profile", "updateURL", "descriptor" and "size"
// (decimal text) set in the first element of "addons" whose "id" is the string `id`. The whole document in
// styled form with a final line feed; nothing when the list stays as it is (empty, not JSON, no "addons"
// array, no such entry).
std::optional<std::string> RewriteExtensionList(std::string_view list, const std::string& id,
                                                const std::string& update_url, const std::string& descriptor,
                                                std::int32_t size);

}  // namespace plx::repository::firefox
