/*
 * Holds what the formats share: the stored payload with its facts, the start of a request and its
 * compression. Restore sets all the facts together, and ApplyGzip needs the finished body, since
 * it replaces it by the compressed one.
 */
#include "telemetry/records/formats/record_data.h"

#include "net/http/winhttp/gzip.h"
#include "telemetry/client/client_log.h"
#include "telemetry/records/formats/format_settings.h"

namespace plx::tolbin_client {

void RecordData::Restore(Bytes&& payload, std::uint32_t flags, std::int64_t record_time, EventTypeSet&& types) {
  payload_ = std::move(payload);
  flags_ = flags;
  record_time_ = record_time;
  types_ = std::move(types);
}

std::string RecordData::GetEventTypesText() const {
  std::string text;
  // The types come in the set's sorted order, not in the order of the events.
  for (const auto& type : types_) {
    if (!text.empty()) text += ", ";
    std::string one;
    for (const std::int32_t id : type) {
      if (!one.empty()) one += '.';
      one += std::to_string(id);
    }
    text += one;
  }
  return text;
}

void RecordData::StartRequest(Bytes& body, std::shared_ptr<net::HttpHeaders>& headers) {
  body.clear();
  headers = net::HttpHeaders::Create();
  headers->Set("Content-Type", "application/x-enc-sb");
}

std::uint32_t RecordData::FlagsWithGzipSetting(const wchar_t* section) const {
  // The setting can only add the bit: flags of 1 become 5 when gzip is on, and a UseGzip already
  // stored stays.
  return flags_ | (ReadUseGzip(section) ? UseGzip : 0u);
}

void RecordData::ApplyGzip(Bytes& body, net::HttpHeaders& headers) const {
  // GetFlags is virtual, so a format that consults its settings there decides here too, not the
  // stored flags alone.
  if (!(GetFlags() & UseGzip)) return;
  headers.Add(std::string("Content-Encoding"), std::string("gzip"));
  const std::size_t before = body.size();
  body = net::GZipDeflate(body.data(), body.size());
  ClientLog().debug() << "GZipped from " << before << " bytes to " << body.size() << " bytes.";
}

}  // namespace plx::tolbin_client
