// Names of the markers that say a process-wide singleton exists in the process: the singleton's creation
// stores a flag (SetProcessFlag) under this name, so that every module sees it.
//
// Pure function; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace plx::storage {

// product_id + "_" + type_name + "_created"; the product id is the module's "ProductId" (UTF-8) and the type
// name the singleton type's fixed name.
std::string make_created_marker_name(std::string_view product_id, std::string_view type_name);

}  // namespace plx::storage
