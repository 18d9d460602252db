// A JSON value handed out by the Kyrn library's objects (the payload of verified signed data).
//
// Threading: a value; copies are independent.
#pragma once

#include <json/json.h>

#include <utility>

namespace plx::json_utils {

class JvHolder {
 public:
  JvHolder() = default;
  explicit JvHolder(Json::Value value) : value_(std::move(value)) {}
  const Json::Value& Get() const { return value_; }
  Json::Value& Get() { return value_; }

 private:
  Json::Value value_;
};

}  // namespace plx::json_utils
