// The filter table of a standalone sender: per record format the white and black list texts last read from
// the settings ("pxdef://config/Analytics.Tolbin/WhiteList[.N]" and "BlackList[.N]") and the filter built
// from them. A format without a filter keeps every event.
//
// Threading: any thread; the table's lock guards the map only, filters are built and used outside it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "telemetry/client/module/filters/event_filter.h"

namespace plx::tolbin_client {

class FilterTable {
 public:
  // Reads both texts and rebuilds the format's filter when either changed; a syntax error leaves the
  // previous texts and filter in place and is raised.
  void Refresh(std::int32_t format);
  bool Keeps(std::int32_t format, const EventType& type, std::uint64_t sampling_key) const;

  static std::wstring WhiteListKey(std::int32_t format);
  static std::wstring BlackListKey(std::int32_t format);

 private:
  struct Entry {
    std::wstring white;
    std::wstring black;
    std::shared_ptr<const tolbin_data::EventFilter> filter;
  };
  mutable std::mutex lock_;
  std::map<std::int32_t, Entry> entries_;
};

}  // namespace plx::tolbin_client
