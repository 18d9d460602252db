#include "base/storage/created_marker.h"

namespace plx::storage {

std::string make_created_marker_name(std::string_view product_id, std::string_view type_name) {
  std::string name;
  name.reserve(product_id.size() + type_name.size() + 9);
  name.append(product_id).append("_").append(type_name).append("_created");
  return name;
}

}  // namespace plx::storage
