// The Kyrn library's one writer of JSON values as text, for log lines, error messages and stored files:
// jsoncpp's single-line writer, or its stream writer without comments and indented by a tab; and its one
// reader of JSON text.
//
// Threading: pure function.
#pragma once

#include <json/json.h>

#include <string>
#include <string_view>

namespace plx::lumic {

// Compact: one line ending in a line feed. Otherwise one member per line, indented by a tab.
std::string ToJsonText(const Json::Value& value, bool compact);

// The value of JSON `text`; plx::exceptions::error "Failed to parse data {}, errors {}" when malformed. With
// `secret` the text stays out of the message, which then names only its size.
Json::Value ParseJsonText(std::string_view text, bool secret = false);

}  // namespace plx::lumic
