// The installer's web-analytics sender (see ga4.h).
#include "telemetry/installer/ga4.h"

#include <algorithm>
#include <mutex>

#include "base/log/front_end.h"
#include "platform/base/wide.h"

namespace {

const plx::log::LogSite kSite("ga4", "7A2C94D1", __LINE__);

std::mutex& RecordLock() {
  static std::mutex lock;
  return lock;
}

std::vector<Ga4::SentEvent>& Record() {
  static std::vector<Ga4::SentEvent> record;
  return record;
}

}  // namespace

Ga4::Ga4(std::int32_t edition, std::string program_version, bool, const std::wstring&, const std::wstring&,
         const std::wstring& tr_par)
    : edition_(edition), program_version_(std::move(program_version)) {
  const std::string text = plx::platform::to_utf8(tr_par);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('&', at), text.size());
    const std::string_view piece(text.data() + at, end - at);
    if (piece.substr(0, 4) == "cid=" && piece.size() > 4) {
      client_id_ = std::string(piece.substr(4));
      has_client_id_ = true;
      break;
    }
    at = end + 1;
  }
}

void Ga4::SetClientId(const std::string& client_id) {
  if (has_client_id_) return;
  client_id_ = client_id;
  has_client_id_ = true;
}

void Ga4::SendEvent(const std::string& name) {
  plx::log::Info(kSite, "GA4 event '{}' recorded.", name);
  const std::lock_guard<std::mutex> guard(RecordLock());
  Record().push_back({name, client_id_, edition_, program_version_});
}

std::vector<Ga4::SentEvent> Ga4::SentEvents() {
  const std::lock_guard<std::mutex> guard(RecordLock());
  return Record();
}

void Ga4::ClearSentEvents() {
  const std::lock_guard<std::mutex> guard(RecordLock());
  Record().clear();
}
