// The client log: the one component logger of the telemetry subsystem, with the tag "tolbin", shared by
// every class of it.
//
// Threading: any thread; the logger is created on first use and lives until the process ends.
#pragma once

#include "base/log/component/component_logger.h"

namespace plx::tolbin_client {

module_logger::logger& ClientLog();

}  // namespace plx::tolbin_client
