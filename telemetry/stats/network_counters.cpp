// The download counters of Stats.ini (see network_counters.h).
#include "telemetry/stats/network_counters.h"

#include "base/helpers/string_helpers.h"
#include "base/ini/ini_file.h"
#include "platform/windows.h"

namespace plx::stats {

using Counters = downloader::DldWrapper::Statistics;

const NetworkCounter kNetworkCounters[17] = {
    {L"filesOK", &Counters::filesOK},         {L"bytesOK", &Counters::bytesOK},
    {L"tspanOK", &Counters::tspanOK},         {L"files", &Counters::files},
    {L"bytes", &Counters::bytes},             {L"tspan", &Counters::tspan},
    {L"RetriesTotal", &Counters::RetriesTotal}, {L"RetriedFiles", &Counters::RetriedFiles},
    {L"TriedServers", nullptr},               {L"PostFilesOK", &Counters::PostFilesOK},
    {L"PostBytesOK", &Counters::PostBytesOK}, {L"PostTspanOK", &Counters::PostTspanOK},
    {L"PostFiles", &Counters::PostFiles},     {L"PostBytes", &Counters::PostBytes},
    {L"PostTspan", &Counters::PostTspan},     {L"SubmitRejected", &Counters::SubmitRejected},
    {L"SubmitTime", &Counters::SubmitTime},
};

std::int64_t AddStoredNetworkCounters(const std::wstring& stats_ini, Counters& counters) {
  ini::ini_file file;
  if (!file.load(stats_ini)) return 0;
  const ini::ini_section& network = file.find_section(L"Network");
  std::int64_t tried_servers = 0;
  for (const NetworkCounter& c : kNetworkCounters) {
    const std::int64_t stored = network.get_int64(c.key, 0);
    if (c.counter) {
      counters.*c.counter += static_cast<std::uint64_t>(stored);
    } else {
      tried_servers = stored;
    }
  }
  return tried_servers;
}

void StoreNetworkCounters(const std::wstring& stats_ini, const Counters& counters, std::int64_t tried_servers) {
  for (const NetworkCounter& c : kNetworkCounters) {
    const std::wstring value = c.counter ? std::to_wstring(static_cast<std::int64_t>(counters.*c.counter))
                                         : std::to_wstring(tried_servers);
    WritePrivateProfileStringW(L"Network", c.key, value.c_str(), stats_ini.c_str());
  }
}

std::wstring FormatDownloadTime(std::uint64_t ms, const std::wstring& seconds_format,
                               const std::wstring& minutes_format) {
  const std::uint64_t seconds = ms / 1000;
  std::wstring text;
  if (seconds < 60) {
    strings::FormatW(text, seconds_format.empty() ? L"%u s" : seconds_format.c_str(), static_cast<unsigned>(seconds));
  } else {
    strings::FormatW(text, minutes_format.empty() ? L"%u:%02lu" : minutes_format.c_str(),
                     static_cast<unsigned>(seconds / 60), static_cast<unsigned long>(seconds % 60));
  }
  return text;
}

}  // namespace plx::stats
