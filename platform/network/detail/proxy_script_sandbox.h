// Runs one proxy configuration script in a process of its own (the runner beside the machine library), with
// bounded CPU time, heap and wall time, answering its name resolutions through the machine's resolution.
//
// Thread safety: any thread; each call has its own runner.
#pragma once

#include <cstdint>
#include <string>

namespace plx::platform::detail {

// The clock that a script's date and time functions read: the instant, and how far local time is ahead of UTC.
struct proxy_script_clock {
  std::int64_t utc_ms = 0;  // since 1970-01-01 UTC
  std::int64_t local_offset_ms = 0;
};

// The machine's clock and local time now.
proxy_script_clock machine_proxy_script_clock();

struct proxy_script_outcome {
  bool ok = false;
  std::string result;  // FindProxyForURL's text when ok, else why not
};

proxy_script_outcome run_proxy_script(const std::string& script, const std::string& url, const std::string& host,
                                      const proxy_script_clock& clock);

}  // namespace plx::platform::detail
