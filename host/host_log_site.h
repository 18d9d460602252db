// The call sites of the host's log calls: every host message carries the component tag "dolbrack".
//
// Thread safety: a value.
#pragma once

#include "base/log/log_site.h"

namespace plx::dolbrack {

inline log::LogSite HostSite(const char* source_id, int line) { return log::LogSite("dolbrack", source_id, line); }

}  // namespace plx::dolbrack
