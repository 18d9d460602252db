// The Kyrn library's one writer of JSON values as text, for log lines, error messages and stored files:
// jsoncpp's single-line writer, or its stream writer without comments and indented by a tab.
//
// Threading: pure function.
#pragma once

#include <json/json.h>

#include <string>

namespace plx::lumic {

// Compact: one line ending in a line feed. Otherwise one member per line, indented by a tab.
std::string ToJsonText(const Json::Value& value, bool compact);

}  // namespace plx::lumic
