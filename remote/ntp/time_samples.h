// What the network-time module makes of its servers: the configured names as a list, the record of one
// server's exchange, and the choice among the records of one synchronisation.
//
// Threading: pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "remote/ntp/ntp_client.h"

namespace plx::ntp_time {

struct NtpRecord {
  NtpExchange exchange;
  std::int64_t anchor = 0;          // steady reading once the exchange and its socket library had ended
  std::int64_t sample_time = 0;     // 100-ns units since 1970
  std::int64_t deviation_sum = 0;   // nanoseconds
};

// The names of "NtpHostNames" split at ";": empty pieces and repeated names dropped, the first occurrences in
// order, nothing trimmed.
std::vector<std::wstring> SplitNtpHostNames(const std::wstring& value);

// Fills each record's deviation sum (the distances of its sample to all others) and returns the index of the
// first record with the smallest; `records` must not be empty.
std::size_t ChooseRecord(std::vector<NtpRecord>& records);

}  // namespace plx::ntp_time
