// Runs one proxy configuration script in a process of its own (the runner beside the machine library), with
// bounded CPU time, heap and wall time, answering its name resolutions through the machine's resolution.
//
// Thread safety: any thread; each call has its own runner.
#pragma once

#include <string>

namespace plx::platform::detail {

struct proxy_script_outcome {
  bool ok = false;
  std::string result;  // FindProxyForURL's text when ok, else why not
};

proxy_script_outcome run_proxy_script(const std::string& script, const std::string& url, const std::string& host);

}  // namespace plx::platform::detail
