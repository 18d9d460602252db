// The one log of the whole event manager: the module's logger ("evnt_mgr"), published by the module while it
// lives. Dumps and error lines of delivery go through it; without a published logger they are dropped.
//
// Threading: any thread; the logger is read and replaced atomically.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "base/log/component/component_logger.h"

namespace plx::event_manager::detail {

void PublishLogger(std::shared_ptr<module_logger::logger> logger);
std::shared_ptr<module_logger::logger> Logger();

// Writes `failure` at error level with what was being done.
void LogFailure(const char* what, const std::exception& failure);

}  // namespace plx::event_manager::detail
