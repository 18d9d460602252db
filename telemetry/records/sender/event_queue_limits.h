// The limits of the telemetry queues: events per record and record size for the event queues, and for the
// record sender the number of stored records, the age past which a record is dropped and the period of the
// error report. Times are microseconds.
//
// Threading: a value record; holders share it read-only behind a pointer and replace it as a whole.
#pragma once

#include <cstdint>

namespace plx::tolbin_client {

struct EventQueueLimits {
  std::uint32_t MaxEventsPerRecord = 2000;
  std::uint32_t MaxRecordSize = 49900;
  std::uint32_t MaxStoredRecords = 500;
  std::int64_t MaxRecordAge = 2592000000000;    // 30 days
  std::int64_t ErrorReportPeriod = 86400000000;  // 1 day
};

}  // namespace plx::tolbin_client
