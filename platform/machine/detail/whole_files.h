// Files of the machine root that other processes read while they change: each is replaced whole, by writing a
// temporary beside it and renaming it over the old one, so that a reader sees the old or the new bytes, never
// a part. The records among them are JSON objects, which any process of the machine may have written.
//
// Thread safety: any thread; writers of one file order their writes themselves.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <json/value.h>

namespace plx::platform::detail {

// False when the temporary could not be written or renamed (the old file then stays).
bool replace_whole_file(const std::filesystem::path& file, std::string_view bytes);
// The JSON object `file` holds; nullopt when it is missing or damaged (a damaged record must not stop a reader).
std::optional<Json::Value> read_json_record(const std::filesystem::path& file);

}  // namespace plx::platform::detail
