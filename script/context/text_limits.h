// Texts of bounded length for the installer statistics and the telemetry reports.
//
// Threading: stateless; any thread.
#pragma once

#include <string>

#include <json/value.h>

namespace plx::repository {

// The first 300 bytes of a UTF-8 text, cut back to the start of a character that would not fit whole.
std::string TruncateUtf8Text(const std::string& text);
// Stores the first 300 characters of the text, as UTF-8, as the JSON string `name` of `object`.
void SetTruncatedJsonString(Json::Value& object, const char* name, const std::wstring& text);

}  // namespace plx::repository
