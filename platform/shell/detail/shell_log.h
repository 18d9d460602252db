// The machine's shell log (<machine root>/shell.log): one JSON object per line, appended under a lock shared
// by the machine's processes. The change notifications and the shell calls the machine records write it.
//
// Thread safety: any thread, several processes of one machine.
#pragma once

#include <cstdint>
#include <vector>

#include <json/value.h>

namespace plx::platform::detail {

// The machine's FILETIME now.
std::uint64_t shell_log_time();
void append_shell_log_line(const Json::Value& line);
// Every line that parses as an object, oldest first.
std::vector<Json::Value> read_shell_log();

}  // namespace plx::platform::detail
