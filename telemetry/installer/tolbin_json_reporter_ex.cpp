#include "telemetry/installer/tolbin_json_reporter_ex.h"

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"

namespace plx::tolbin {

namespace {
const log::LogSite kSite("tolbin", "6C1D0E52", __LINE__);
}  // namespace

void tolbin_json_reporter_ex::SendEvent(std::int32_t type, std::int32_t subtype, const Json::Value& payload) {
  log::Info(kSite, "Set event sending '{}.{}'.", type, subtype);
  const std::lock_guard<std::mutex> guard(lock_);
  sent_.push_back({type, subtype, payload});
}

std::vector<tolbin_json_reporter_ex::SentEvent> tolbin_json_reporter_ex::sent_events() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return sent_;
}

}  // namespace plx::tolbin
