// The keys under which the installer statistics report the values of the product's, its services' and its
// uninstall registry keys: a value name of the map (exact case) by its mapped key, any other by its own
// lower-case form.
//
// Thread safety: the map is built when the module loads and only read afterwards; any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace plx::stats {

const std::map<std::string, std::string, std::less<>>& RegistryStatisticsKeys();

std::string StatisticsKeyOf(std::string_view value_name);

}  // namespace plx::stats
