#include "telemetry/client/client_log.h"

#include "base/lifetime/singleton.h"

namespace plx::tolbin_client {

namespace {

struct ClientLogger {
  module_logger::logger log{log::Component("tolbin")};
};

// Outlives the telemetry objects that log while the process ends.
using client_logger_holder = lifetime::basic_singleton<ClientLogger, lifetime::const_longevity_traits<201021>>;

}  // namespace

module_logger::logger& ClientLog() { return client_logger_holder::instance().log; }

}  // namespace plx::tolbin_client
