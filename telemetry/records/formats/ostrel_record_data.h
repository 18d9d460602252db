// Record format 3, the v4 envelope: one `plx.ostrel.proto.InternalEnvelopeWin` per record with one
// `InternalRecordWin` per event, each carrying the context messages its event's mask selects, posted to the
// collector's "v4/receive/gpb" from the sampled share of machines and accepted by a `Response` with success.
//
// Threading: as RecordData; the Fraction cache is shared and lock-free.
#pragma once

#include "telemetry/records/formats/record_data.h"

namespace plx::tolbin_client {

// The bits of an event's record-data mask and the record fields they select.
enum RecordDataBits : std::int32_t {
  IdentityData = 0x1,
  ProductData = 0x2,
  InstallationData = 0x8,
  CorvilData = 0x20,
  BrowserData = 0x40,
  PlatformData = 0x80,
  AbTestData = 0x100,
  SmbData = 0x200,
  MigrationData = 0x400,
  SettingsData = 0x800,
};

class OstrelRecordData final : public RecordData {
 public:
  static constexpr std::int32_t format_id = 3;
  static constexpr const wchar_t* settings_section = L"Analytics.Tolbin.v4";
  static constexpr const wchar_t* built_in_host = L"analytics-v4.dorad.test";

  std::int32_t GetDataFormat() const override { return format_id; }
  // The "Fraction" setting (default "1.1") against the process's sampling key.
  bool IsSelectedForSending() const override;
  bool FillFromEvents(const EventList& events, const IdentityBundle& identity, std::uint32_t flags) override;
  std::wstring GetDisplayName() const override { return L"Ostrel envelope"; }
  net::Url GetEndpoint(bool secure) const override;
  std::uint32_t GetFlags() const override;
  // Every record's geo.ip becomes the client address when there is one or the record has a geo already.
  void BuildRequestBody(const Bytes& address, Bytes& body, std::shared_ptr<net::HttpHeaders>& headers) const override;
  bool IsReplyAccepted(std::int32_t status, const net::HttpHeaders& response_headers, const Bytes& reply,
                       std::string& text) const override;
  std::wstring GetTypeName() const override { return L"Tolbin_v4_envelope"; }
  void WriteDump(const std::wstring& path, const Bytes& body, const net::HttpResponse& response,
                 const Bytes& reply) const override;
};

}  // namespace plx::tolbin_client
