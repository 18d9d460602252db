// Logs of the machine root kept as one JSON object a line (the message boxes, the folder pickers): appended
// by any process of the machine, read back whole by tests and tools.
//
// Thread safety: any thread; callers that count lines to decide what they append hold their log's lock.
#pragma once

#include <filesystem>
#include <vector>

#include <json/value.h>

namespace plx::platform::detail {

// The objects of the log, oldest first; a damaged line is skipped, a missing log is empty.
std::vector<Json::Value> read_json_lines(const std::filesystem::path& file);
// Appends the object as one compact line.
void append_json_line(const std::filesystem::path& file, const Json::Value& line);

}  // namespace plx::platform::detail
