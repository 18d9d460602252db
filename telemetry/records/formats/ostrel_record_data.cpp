/*
 * Builds a serialized v4 envelope from events, makes a request body from it and reads the
 * collector's reply. FillFromEvents hands the finished bytes to Restore; BuildRequestBody later
 * parses them again to put in the client address, leaving the stored payload as it was. The
 * settings are read anew by the methods that use them, so the selection, the host and the gzip
 * flag can change between filling and sending.
 */
#include "telemetry/records/formats/ostrel_record_data.h"

#include <sstream>

#include "telemetry/client/client_log.h"
#include "telemetry/client/sampling_key.h"
#include "telemetry/messages/ostrel/ostrel.pb.h"
#include "telemetry/records/dump/dump_file.h"
#include "telemetry/records/dump/message_dump.h"
#include "telemetry/records/formats/format_settings.h"
#include "telemetry/records/formats/fraction.h"
#include "telemetry/records/identity/identity_bundle.h"
#include "telemetry/records/identity/platform_facts.h"

namespace plx::tolbin_client {

namespace {

namespace v4 = ostrel::proto;

// Copies the bundle's message into the record's field when the mask selects it and the bundle has it.
template <class Message>
void CopySelected(std::int32_t mask, std::int32_t bit, const std::shared_ptr<const Message>& source,
                  Message* (v4::InternalRecordWin::*field)(), v4::InternalRecordWin& record) {
  // Returning before the accessor is called matters: a mutable accessor would create the field,
  // and the record would then carry an empty message instead of none.
  if (!(mask & bit) || !source) return;
  Message& target = *(record.*field)();
  target.Clear();
  target.MergeFrom(*source);
}

template <class Message>
bool Parse(Message& message, const Bytes& bytes) {
  return message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

bool OstrelRecordData::IsSelectedForSending() const {
  const std::wstring text = ReadFormatText(settings_section, L"Fraction", L"1.1");
  // The default "1.1" parses to divider 1, which selects every machine, so sampling takes effect
  // only once the setting names a larger divider.
  return IsSelectedByFraction(ParseFractionCached(text), GetSamplingKey());
}

bool OstrelRecordData::FillFromEvents(const EventList& events, const IdentityBundle& identity, std::uint32_t flags) {
  std::int64_t record_time = 0;
  EventTypeSet types;
  v4::InternalEnvelopeWin envelope;
  for (const auto& event : events) {
    // The record's time is that of its latest event; an empty event list leaves it at 0.
    if (event->GetTime() > record_time) record_time = event->GetTime();
    // The set keeps each type once, however many events share it, and with all its numbers.
    types.emplace(event->GetType().begin(), event->GetType().end());
    v4::InternalRecordWin& record = *envelope.add_record();
    const EventType& type = event->GetType();
    v4::Event& message = *record.mutable_event();
    // The message has room for the first two numbers of a type only. A record restored from its
    // payload therefore gets back 5.2 for an event of type 5.2.7, and nothing for an event of type
    // 5, which has no subtype.
    if (!type.empty()) message.set_type(static_cast<std::int32_t>(type[0]));
    if (type.size() > 1) message.set_subtype(static_cast<std::int32_t>(type[1]));
    // Only the message's time is scaled down, dropping the remainder (123456789 gives 12345);
    // `record_time` stays in the event's own unit.
    message.set_time(event->GetTime() / 10000);
    if (!event->GetBlob().empty()) {
      // A blob that does not parse keeps what was parsed before the error.
      Parse(*record.mutable_placeholder(), event->GetBlob());
    }
    const std::int32_t mask = event->GetRecordDataMask();
    CopySelected(mask, IdentityData, identity.v4_identity, &v4::InternalRecordWin::mutable_identity, record);
    CopySelected(mask, ProductData, identity.v4_product, &v4::InternalRecordWin::mutable_product, record);
    CopySelected(mask, InstallationData, identity.installation, &v4::InternalRecordWin::mutable_installation, record);
    CopySelected(mask, CorvilData, identity.corvil, &v4::InternalRecordWin::mutable_corvil, record);
    CopySelected(mask, BrowserData, identity.browser, &v4::InternalRecordWin::mutable_browser, record);
    // The platform message does not come from the identity bundle: FillPlatform fills it for each
    // event that asks for it.
    if (mask & PlatformData) FillPlatform(*record.mutable_platform());
    CopySelected(mask, AbTestData, identity.ab_test, &v4::InternalRecordWin::mutable_ab_test, record);
    CopySelected(mask, SmbData, identity.smb, &v4::InternalRecordWin::mutable_smb, record);
    CopySelected(mask, MigrationData, identity.migration, &v4::InternalRecordWin::mutable_migration, record);
    CopySelected(mask, SettingsData, identity.settings, &v4::InternalRecordWin::mutable_settings, record);
  }
  // The buffer takes its exact size from the finished envelope, so nothing may be added to the
  // envelope between this line and the serialization.
  Bytes payload(envelope.ByteSizeLong());
  envelope.SerializeToArray(payload.data(), static_cast<int>(payload.size()));
  // `types` and `payload` are moved from here on; Restore is what makes the record readable
  // through its accessors.
  Restore(std::move(payload), flags, record_time, std::move(types));
  return true;
}

net::Url OstrelRecordData::GetEndpoint(bool secure) const {
  return net::Url(ReadCollectorHost(settings_section, built_in_host), L"v4/receive/gpb", secure, L"");
}

std::uint32_t OstrelRecordData::GetFlags() const {
  return FlagsWithGzipSetting(settings_section);
}

void OstrelRecordData::BuildRequestBody(const Bytes& address, Bytes& body,
                                        std::shared_ptr<net::HttpHeaders>& headers) const {
  StartRequest(body, headers);
  v4::InternalEnvelopeWin envelope;
  // A payload that does not parse gives what was parsed; the body is posted as it is.
  Parse(envelope, GetPayload());
  for (v4::InternalRecordWin& record : *envelope.mutable_record()) {
    // With an empty address, a geo that is already there has its ip replaced by empty bytes, while
    // a record without a geo stays without one, since mutable_geo would create it.
    if (!address.empty() || record.has_geo()) record.mutable_geo()->set_ip(address.data(), address.size());
  }
  // The size is taken after the addresses are set, because they change the length of the envelope.
  body.resize(envelope.ByteSizeLong());
  envelope.SerializeToArray(body.data(), static_cast<int>(body.size()));
  ClientLog().debug() << "Tolbin_v4 envelope: events " << envelope.record_size() << " data size " << body.size();
}

bool OstrelRecordData::IsReplyAccepted(std::int32_t, const net::HttpHeaders&, const Bytes& reply,
                                       std::string& text) const {
  // Cleared first, so a refused reply leaves no text from an earlier call. The decision rests on
  // the reply body alone; status and headers are not looked at.
  text.clear();
  v4::Response response;
  if (reply.empty() || !Parse(response, reply) || !response.success()) return false;
  text = response.info();
  return true;
}

void OstrelRecordData::WriteDump(const std::wstring& path, const Bytes& body, const net::HttpResponse& response,
                                 const Bytes& reply) const {
  v4::InternalEnvelopeWin envelope;
  Parse(envelope, body);
  // The whole dump is collected in memory and handed to WriteDumpFile in one call.
  std::ostringstream out;
  for (int i = 0; i < envelope.record_size(); ++i) {
    out << "record[" << i << "]\n";
    DumpMessage(out, " | ", envelope.record(i));
  }
  out << "\n";
  WriteDumpTrailer(out, response);
  out << "Server response:\n";
  v4::Response answer;
  // These are the tests of IsReplyAccepted, so a reply refused there is dumped as incorrect,
  // without its info or validations.
  if (!reply.empty() && Parse(answer, reply) && answer.success()) {
    out << "Error: " << answer.info() << "\n";
    for (const auto& validation : answer.validations()) {
      out << "Issue record: " << validation.record() << "\n";
      for (const auto& message : validation.message()) out << "\t" << message << "\n";
    }
  } else {
    out << "!!Incorrect server response\n";
  }
  WriteDumpFile(path, out.str());
}

}  // namespace plx::tolbin_client
