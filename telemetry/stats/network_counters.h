// The download counters that Stats.ini keeps in its section "Network" across runs: each key and the download
// wrapper's counter of the same meaning. A run adds what earlier runs stored to its own counters and stores
// the sums back, so the stored values only grow; "TriedServers" has no counter and is carried over as it was.
//
// Threading: functions of the run's main thread; the file is not locked against other writers.
#pragma once

#include <cstdint>
#include <string>

#include "net/download/dld_wrapper.h"

namespace plx::stats {

struct NetworkCounter {
  const wchar_t* key;
  std::uint64_t downloader::DldWrapper::Statistics::*counter;  // null for "TriedServers"
};

// The sixteen counters and "TriedServers", in the file's order.
extern const NetworkCounter kNetworkCounters[17];

// Adds every stored counter of `stats_ini` (0 when missing or not a number) to `counters`; returns the stored
// "TriedServers".
std::int64_t AddStoredNetworkCounters(const std::wstring& stats_ini, downloader::DldWrapper::Statistics& counters);
// Writes every counter as a decimal number, "TriedServers" as `tried_servers`, with the profile-string call;
// failures are ignored.
void StoreNetworkCounters(const std::wstring& stats_ini, const downloader::DldWrapper::Statistics& counters,
                          std::int64_t tried_servers);

// A duration in milliseconds as whole seconds: under a minute the seconds through `seconds_format` ("%u s"),
// else minutes and seconds through `minutes_format` ("%u:%02lu") with every hour kept as 60 minutes
// (3 725 000 ms: "62:05"). The formats are printf-style wide templates of the setup strings; an empty one
// stands for its default.
std::wstring FormatDownloadTime(std::uint64_t ms, const std::wstring& seconds_format = {},
                                const std::wstring& minutes_format = {});

}  // namespace plx::stats
