#include "telemetry/client/client_log.h"

#include "base/lifetime/singleton.h"

namespace plx::tolbin_client {

namespace {

struct ClientLogger {
  module_logger::logger log{log::Component("tolbin")};
};

// Exit actions run highest longevity first: the log is destroyed just after the telemetry client module
// (201020), which still logs while it closes.
using client_logger_holder = lifetime::basic_singleton<ClientLogger, lifetime::const_longevity_traits<201019>>;

}  // namespace

module_logger::logger& ClientLog() { return client_logger_holder::instance().log; }

}  // namespace plx::tolbin_client
