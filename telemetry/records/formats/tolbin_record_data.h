// Record format 1, the v3 record: one `plx.tolbin_data.proto.Record` per record, posted to the collector's
// "receive3" inside a one-record `Envelope`, accepted by a reply that begins with "Receiver-Ack:".
//
// Threading: as RecordData; the skip flag of empty error events is process-wide and atomic.
#pragma once

#include "telemetry/records/formats/record_data.h"

namespace plx::tolbin_client {

class TolbinRecordData final : public RecordData {
 public:
  static constexpr std::int32_t format_id = 1;
  static constexpr const wchar_t* settings_section = L"Analytics.Tolbin";
  static constexpr const wchar_t* built_in_host = L"analytics.dorad.test";

  std::int32_t GetDataFormat() const override { return format_id; }
  // False when the bundle has no v3 product or identity. Events [12, 1] without blob are left out.
  bool FillFromEvents(const EventList& events, const IdentityBundle& identity, std::uint32_t flags) override;
  std::wstring GetDisplayName() const override { return L"Tolbin record"; }
  // Plain HTTP for an error record while "pxcfg://tolbin_client/Common/SendErrorsByHttp" is on.
  net::Url GetEndpoint(bool secure) const override;
  std::uint32_t GetFlags() const override;
  void BuildRequestBody(const Bytes& address, Bytes& body, std::shared_ptr<net::HttpHeaders>& headers) const override;
  bool IsReplyAccepted(std::int32_t status, const net::HttpHeaders& response_headers, const Bytes& reply,
                       std::string& text) const override;
  std::wstring GetTypeName() const override { return L"Tolbin_v3_record"; }
  void WriteDump(const std::wstring& path, const Bytes& body, const net::HttpResponse& response,
                 const Bytes& reply) const override;
};

}  // namespace plx::tolbin_client
