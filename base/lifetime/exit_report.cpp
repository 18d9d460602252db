#include "base/lifetime/exit_report.h"

#include "base/diagnostics/reports.h"

namespace plx::lifetime::impl {

void report_exit_action_exception(const std::exception& e) noexcept {
  exceptions::dump::raise_report("Atexit action throws exception!", &e, exceptions::dump::kind::standard);
}

}  // namespace plx::lifetime::impl
