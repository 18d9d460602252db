// Safe steps into hostile JSON documents: a member path is followed only through objects.
//
// Threading: pure functions.
#pragma once

#include <initializer_list>
#include <string>

#include <json/json.h>

namespace plx::kyrn {

// The value at `path` below `root`, or null when a step is missing or not an object.
inline const Json::Value* JsonMember(const Json::Value& root, std::initializer_list<const char*> path) {
  const Json::Value* at = &root;
  for (const char* name : path) {
    if (!at->isObject()) return nullptr;
    at = at->find(name, name + std::char_traits<char>::length(name));
    if (!at) return nullptr;
  }
  return at;
}

// The string at `path`; empty when absent or not a string.
inline std::string JsonString(const Json::Value& root, std::initializer_list<const char*> path) {
  const Json::Value* value = JsonMember(root, path);
  return value && value->isString() ? value->asString() : std::string();
}

}  // namespace plx::kyrn
