// What the proxy steps of the detection share: the log lines of a proxy configuration and the port rule.
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>

#include "net/http/proxy/proxy_settings.h"

namespace plx::mervik {

// The seven lines from "Proxy-Type" to "Proxy-Fallback" at level info; the password shows as "???".
void LogProxyLines(const http::ProxySettings& settings);

// A port the process-wide proxy can hold; otherwise a warning names `source` and the port, and the caller
// leaves the source out.
bool AcceptProxyPort(std::int64_t port, const std::wstring& source);

}  // namespace plx::mervik
