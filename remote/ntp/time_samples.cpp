#include "remote/ntp/time_samples.h"

#include <algorithm>
#include <cstdint>

namespace plx::ntp_time {

std::vector<std::wstring> SplitNtpHostNames(const std::wstring& value) {
  std::vector<std::wstring> names;
  std::size_t start = 0;
  while (start <= value.size()) {
    const std::size_t end = std::min(value.find(L';', start), value.size());
    std::wstring name = value.substr(start, end - start);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

std::size_t ChooseRecord(std::vector<NtpRecord>& records) {
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Wide enough for any number of servers; the sum saturates only for samples no server sends.
    __int128 sum = 0;
    for (std::size_t j = 0; j < records.size(); ++j) {
      const __int128 distance = static_cast<__int128>(records[j].sample_time) - records[i].sample_time;
      if (j != i) sum += (distance < 0 ? -distance : distance) * 100;
    }
    records[i].deviation_sum = static_cast<std::int64_t>(std::min<__int128>(sum, INT64_MAX));
    if (sum < records[chosen].deviation_sum) chosen = i;
  }
  return chosen;
}

}  // namespace plx::ntp_time
