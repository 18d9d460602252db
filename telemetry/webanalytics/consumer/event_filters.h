// The consumer's two event filters: the sampling filter (which sampling spec an event gets) and the account
// filter (which tracking id it starts with). Each holds a rule list, first matching rule first, and a default;
// nothing in the system adds rules, so the defaults (ask the translators; no tracking id) are what applies.
//
// Threading: read-only once the consumer is created.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "telemetry/events/event_manager.h"

namespace plx::event_manager::google_analytics {

// Depth 1 compares the first type number, 2 the first two, any other depth all three.
struct EventTypeMatcher {
  std::int32_t depth = 3;
  EventType type;
  bool Matches(const EventType& event) const;
};

struct SamplingSpec {
  bool ask_translators = true;
  std::int32_t divisor = 1;
  std::int32_t bucket = 0;
};

class EventFilter {
 public:
  struct Rule {
    EventTypeMatcher matcher;
    SamplingSpec spec;
  };
  SamplingSpec GetSpec(const EventType& type) const;

  std::vector<Rule> rules;
  SamplingSpec default_spec;
};

class EventAccountFilter {
 public:
  struct Rule {
    EventTypeMatcher matcher;
    std::wstring tracking_id;
  };
  std::wstring GetTrackingId(const EventType& type) const;

  std::vector<Rule> rules;
  std::wstring default_tracking_id;
};

// A sampling answer: a divisor of 0 or below drops, 1 passes, a bucket not below the divisor passes, else
// the sampling id's remainder by the divisor must equal the bucket.
bool IsSampledIn(std::uint64_t sampling_id, std::int32_t divisor, std::int32_t bucket);

}  // namespace plx::event_manager::google_analytics
