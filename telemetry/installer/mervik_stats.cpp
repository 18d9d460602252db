// The installation statistics of one setup run (see mervik_stats.h).
#include "telemetry/installer/mervik_stats.h"

#include "base/log/front_end.h"

namespace {
const plx::log::LogSite kSite("stats", "3F8E61B7", __LINE__);
}  // namespace

void MervikStats::ChooseEventServer(const std::string& event) {
  plx::log::Info(kSite, "Set event sending '{}'.", event);
  event_reports_.push_back(event);
}

Json::Value MervikStats::BuildSessionInfo() const {
  Json::Value info(Json::objectValue);
  const auto guid = identity_.find("installation_guid");
  info["sessionId"] = guid == identity_.end() ? std::string() : guid->second;
  return info;
}

void MervikStats::WriteOperationResult(std::int32_t operation, std::uint32_t error_code) {
  plx::log::Info(kSite, "Statistics of operation {} with result {} recorded.", operation, error_code);
  results_.emplace_back(operation, error_code);
}
