// Reporting an exit action that threw: the run goes on, the action counts as done.
//
// Thread safety: any thread.
#pragma once

#include <exception>

namespace plx::lifetime::impl {

void report_exit_action_exception(const std::exception& e) noexcept;

}  // namespace plx::lifetime::impl
