// The JSON forms of the standard values, scalar and composite (json_scalars.h, json_composites.h), and the
// reading of an object's members with defaults.
//
// Threading: pure functions.
#pragma once

#include <json/json.h>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_composites.h"

namespace plx::serialization {

namespace impl {

// The member of an object, or a shared null value; never adds a member.
const Json::Value& JsonMember(const Json::Value& json, const char* name);

// The member read into `value`, or `default_value` when it is null or absent (or `json` is no object); any
// error while reading is reported as "...Error parsing '<name>' member: <original text>".
template <class T, class D>
void FromJsonMember(T& value, const Json::Value& json, const D& default_value, const char* name) {
  const Json::Value& member = JsonMember(json, name);
  if (member.isNull()) {
    value = default_value;
    return;
  }
  try {
    FromJson(member, value);
  } catch (const std::exception& e) {
    throw exceptions::error(exceptions::error_formatted,
                            "plx::serialization::impl::FromJsonMember: Error parsing '{}' member: {}", name, e.what());
  }
}

// The same for a member that must be there with its own JSON type: an absent member (or `json` no object)
// is reported as "...Error parsing '<name>' member: missing", a null one as the type's own error.
template <class T>
void FromRequiredJsonMember(T& value, const Json::Value& json, const char* name) {
  if (!json.isObject() || !json.isMember(name)) {
    throw exceptions::error(exceptions::error_formatted,
                            "plx::serialization::impl::FromJsonMember: Error parsing '{}' member: missing", name);
  }
  try {
    FromJson(json[name], value);
  } catch (const std::exception& e) {
    throw exceptions::error(exceptions::error_formatted,
                            "plx::serialization::impl::FromJsonMember: Error parsing '{}' member: {}", name, e.what());
  }
}

}  // namespace impl

}  // namespace plx::serialization
