// A sibling product's answer to a settings import: no error data when it accepted the file, else the error
// {"code": <integer>, "description": <text>}. The answer is outside input: any other error data is a refusal
// too, never a crash.
//
// Threading: a pure function.
#pragma once

#include <json/json.h>

namespace plx::projects::dorad::settings_convert {

inline constexpr int k_import_failed = static_cast<int>(0x80004005);

// Nothing for null error data; otherwise throws exceptions::error with the answer's code and description, or
// k_import_failed "Malformed error answer of the settings import".
void RaiseImportError(const Json::Value& error);

}  // namespace plx::projects::dorad::settings_convert
