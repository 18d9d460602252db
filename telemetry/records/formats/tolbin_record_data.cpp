#include "telemetry/records/formats/tolbin_record_data.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>

#include "base/diagnostics/reports.h"
#include "framework/strings/conversions.h"
#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "telemetry/client/client_log.h"
#include "telemetry/client/client_settings.h"
#include "telemetry/records/dump/dump_file.h"
#include "telemetry/records/dump/message_dump.h"
#include "telemetry/records/formats/format_settings.h"
#include "telemetry/records/identity/identity_bundle.h"

namespace plx::tolbin_client {

namespace {

namespace v3 = tolbin_data::proto;

constexpr std::int32_t kProtoVersion = 18;
constexpr char kAckPrefix[] = "Receiver-Ack:";

std::atomic<bool> EmptyErrorEventReported{false};

bool IsEmptyErrorEvent(const ITolbinEvent& event) {
  return event.GetType() == EventType{12, 1} && event.GetBlob().empty();
}

std::int64_t NowSeconds() { return CurrentEventTime() / 10000000; }

}  // namespace

bool TolbinRecordData::FillFromEvents(const EventList& events, const IdentityBundle& identity, std::uint32_t flags) {
  if (!identity.v3_product || !identity.v3_identity) return false;
  v3::Record record;
  *record.mutable_identity() = *identity.v3_identity;
  *record.mutable_product() = *identity.v3_product;
  record.set_proto_version(kProtoVersion);
  std::int64_t record_time = 0;
  EventTypeSet types;
  for (const auto& event : events) {
    if (IsEmptyErrorEvent(*event)) {
      if (!EmptyErrorEventReported.exchange(true)) {
        exceptions::dump::raise_report("Empty Tolbin Error Event Sent", exceptions::dump::kind::standard);
      }
      continue;
    }
    record_time = std::max(record_time, event->GetTime());
    FillEventMessage(*event, *record.add_event());
    types.emplace(event->GetType().begin(), event->GetType().end());
  }
  Bytes payload(record.ByteSizeLong());
  record.SerializeToArray(payload.data(), static_cast<int>(payload.size()));
  Restore(std::move(payload), flags, record_time, std::move(types));
  return true;
}

net::Url TolbinRecordData::GetEndpoint(bool secure) const {
  static const settings::PropertyPath by_http(L"pxcfg://tolbin_client/Common/SendErrorsByHttp");
  if ((RecordData::GetFlags() & ErrorRecord) && ReadBoolSetting(by_http).value_or(false)) secure = false;
  return net::Url(ReadCollectorHost(settings_section, built_in_host), L"receive3", secure, L"");
}

std::uint32_t TolbinRecordData::GetFlags() const {
  return FlagsWithGzipSetting(settings_section);
}

void TolbinRecordData::BuildRequestBody(const Bytes& address, Bytes& body,
                                        std::shared_ptr<net::HttpHeaders>& headers) const {
  StartRequest(body, headers);
  v3::Envelope envelope;
  v3::Record& record = *envelope.add_record();
  // A payload that does not parse gives what was parsed; the record is posted as it is.
  record.ParseFromArray(GetPayload().data(), static_cast<int>(GetPayload().size()));
  v3::Connection& connection = *record.mutable_connection();
  connection.set_origin(v3::CLIENT);
  connection.set_send_time(NowSeconds());
  if (address.empty()) {
    connection.clear_ip();
    connection.clear_ip6();
  } else if (address.size() == 4) {
    connection.set_ip(address.data(), address.size());
    connection.clear_ip6();
  } else if (address.size() == 16) {
    connection.clear_ip();
    connection.set_ip6(address.data(), address.size());
  }
  body.resize(envelope.ByteSizeLong());
  envelope.SerializeToArray(body.data(), static_cast<int>(body.size()));
  ClientLog().debug() << "Tolbin v3 envelope: events " << record.event_size() << ", data size " << body.size();
}

bool TolbinRecordData::IsReplyAccepted(std::int32_t, const net::HttpHeaders&, const Bytes& reply,
                                       std::string& text) const {
  text.assign(reply.begin(), reply.end());
  const std::size_t prefix = sizeof(kAckPrefix) - 1;
  return reply.size() >= prefix && std::memcmp(reply.data(), kAckPrefix, prefix) == 0;
}

void TolbinRecordData::WriteDump(const std::wstring& path, const Bytes& body, const net::HttpResponse& response,
                                 const Bytes& reply) const {
  v3::Envelope envelope;
  envelope.ParseFromArray(body.data(), static_cast<int>(body.size()));
  std::ostringstream out;
  for (const auto& record : envelope.record()) {
    DumpMessage(out, "", record);
    out << "\n";
  }
  WriteDumpTrailer(out, response);
  out << "Server response:\n" << std::string(reply.begin(), reply.end()) << "\n";
  WriteDumpFile(path, out.str());
}

}  // namespace plx::tolbin_client
