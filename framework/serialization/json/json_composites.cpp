/*
 * Shape checks the tuple and pair readers run before they convert any element, so a wrong shape
 * throws while the target is still unchanged.
 */
#include "framework/serialization/json/json_composites.h"

namespace plx::serialization {

void CheckTupleArray(const Json::Value& json, std::size_t size) {
  if (!json.isArray()) throw exceptions::error("plx::serialization::FromJson: Array value expected.");
  if (json.size() != size) {
    // The code is the size found: [1, 2] read into a three-element tuple gives 2.
    throw exceptions::error(static_cast<int>(json.size()),
                            "plx::serialization::FromJson: Array size is not he same as tuple size.");
  }
}

void CheckPairArray(const Json::Value& json) {
  if (!json.isArray()) throw exceptions::error("plx::serialization::FromJson: Array value expected.");
  if (json.size() != 2) throw exceptions::error("plx::serialization::FromJson: Array size should be exactly 2.");
}

}  // namespace plx::serialization
