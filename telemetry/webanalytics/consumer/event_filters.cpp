// The consumer's event filters (see event_filters.h).
#include "telemetry/webanalytics/consumer/event_filters.h"

namespace plx::event_manager::google_analytics {

bool EventTypeMatcher::Matches(const EventType& event) const {
  if (event.first != type.first) return false;
  if (depth == 1) return true;
  if (event.second != type.second) return false;
  return depth == 2 || event.third == type.third;
}

SamplingSpec EventFilter::GetSpec(const EventType& type) const {
  for (const Rule& rule : rules) {
    if (rule.matcher.Matches(type)) return rule.spec;
  }
  return default_spec;
}

std::wstring EventAccountFilter::GetTrackingId(const EventType& type) const {
  for (const Rule& rule : rules) {
    if (rule.matcher.Matches(type)) return rule.tracking_id;
  }
  return default_tracking_id;
}

bool IsSampledIn(std::uint64_t sampling_id, std::int32_t divisor, std::int32_t bucket) {
  if (divisor <= 0) return false;
  if (divisor == 1 || bucket >= divisor) return true;
  return bucket >= 0 && sampling_id % static_cast<std::uint64_t>(divisor) == static_cast<std::uint64_t>(bucket);
}

}  // namespace plx::event_manager::google_analytics
