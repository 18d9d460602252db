/*
 * Keeps one event filter per record format in step with two list texts in the settings and answers
 * whether an event passes. Refresh reads both texts, compares them with the stored ones and builds
 * and swaps in a new immutable filter only on a change. Keeps copies the shared pointer under the
 * lock and evaluates it outside.
 */
#include "telemetry/client/module/filters/filter_table.h"

#include "telemetry/client/client_settings.h"

namespace plx::tolbin_client {

namespace {

std::wstring ReadList(const std::wstring& key) {
  const settings::PropertyPath path(L"pxdef://config/Analytics.Tolbin/" + key);
  return ReadTextSetting(path).value_or(L"");
}

}  // namespace

std::wstring FilterTable::WhiteListKey(std::int32_t format) {
  // Format 1 has the bare key, others a suffix: 2 reads "WhiteList.2".
  return format == 1 ? L"WhiteList" : L"WhiteList." + std::to_wstring(format);
}

std::wstring FilterTable::BlackListKey(std::int32_t format) {
  return format == 1 ? L"BlackList" : L"BlackList." + std::to_wstring(format);
}

void FilterTable::Refresh(std::int32_t format) {
  const std::wstring white = ReadList(WhiteListKey(format));
  const std::wstring black = ReadList(BlackListKey(format));
  {
    const std::lock_guard<std::mutex> guard(lock_);
    const Entry& entry = entries_[format];
    // A new entry has empty texts and no filter, so two empty lists return here.
    if (entry.white == white && entry.black == black) return;
  }
  auto filter = std::make_shared<const tolbin_data::EventFilter>(white, black);
  const std::lock_guard<std::mutex> guard(lock_);
  Entry& entry = entries_[format];
  entry.white = white;
  entry.black = black;
  entry.filter = std::move(filter);
}

bool FilterTable::Keeps(std::int32_t format, const EventType& type, std::uint64_t sampling_key) const {
  std::shared_ptr<const tolbin_data::EventFilter> filter;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto found = entries_.find(format);
    // The copy keeps this filter alive while a Refresh replaces it.
    if (found != entries_.end()) filter = found->second.filter;
  }
  return !filter || filter->Keeps(type, sampling_key);
}

}  // namespace plx::tolbin_client
