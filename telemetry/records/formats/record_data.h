// One telemetry record: a group of events of one product serialized in one wire format (format 1, the v3
// record; format 3, the v4 envelope), with the facts the record sender needs without parsing it again, and
// the operations by which the sender builds the request, judges the reply and writes dumps.
//
// Threading: a record is created and filled on one thread; after Restore it is read-only and may be read
// from several threads at once, except the storage file name, which the record sender sets under its lock.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/http/messages/http_headers.h"
#include "net/http/messages/http_request.h"
#include "net/http/url.h"
#include "telemetry/client/tolbin_event.h"

namespace plx::tolbin_client {

struct IdentityBundle;

enum RecordFlags : std::uint32_t {
  ErrorRecord = 1,  // the client's own error report
  UseGzip = 4,      // the request body is gzip-compressed
};

using Bytes = std::vector<std::uint8_t>;
using EventTypeSet = std::set<std::vector<std::int32_t>>;
using EventList = std::vector<std::shared_ptr<ITolbinEvent>>;

class RecordData {
 public:
  virtual ~RecordData() = default;
  RecordData(const RecordData&) = delete;
  RecordData& operator=(const RecordData&) = delete;

  virtual std::int32_t GetDataFormat() const = 0;
  // Whether records of this format are sent from this machine at all.
  virtual bool IsSelectedForSending() const { return true; }
  // Builds the payload and ends with Restore; false when nothing can be built.
  virtual bool FillFromEvents(const EventList& events, const IdentityBundle& identity, std::uint32_t flags) = 0;
  virtual void Restore(Bytes&& payload, std::uint32_t flags, std::int64_t record_time, EventTypeSet&& types);
  virtual std::wstring GetDisplayName() const = 0;
  virtual net::Url GetEndpoint(bool secure) const = 0;
  virtual std::uint32_t GetFlags() const { return flags_; }
  virtual std::size_t GetPayloadSize() const { return payload_.size(); }
  virtual const Bytes& GetPayload() const { return payload_; }
  // Fills `body` (cleared first) and replaces `headers` by a new map; `address` has 0, 4 or 16 bytes.
  virtual void BuildRequestBody(const Bytes& address, Bytes& body, std::shared_ptr<net::HttpHeaders>& headers) const = 0;
  // Judges the reply body (the status is the record sender's) and gives its text for the log.
  virtual bool IsReplyAccepted(std::int32_t status, const net::HttpHeaders& response_headers, const Bytes& reply,
                               std::string& text) const = 0;
  virtual std::int64_t GetRecordTime() const { return record_time_; }
  virtual std::wstring GetTypeName() const = 0;
  // The text dump of one sent request; a file that cannot be opened gives no dump and no error.
  virtual void WriteDump(const std::wstring& path, const Bytes& body, const net::HttpResponse& response,
                         const Bytes& reply) const = 0;
  // The event types, each with its numbers joined by ".", joined by ", ".
  virtual std::string GetEventTypesText() const;

  // With UseGzip in GetFlags: "Content-Encoding: gzip" added and the body replaced by its gzip stream.
  void ApplyGzip(Bytes& body, net::HttpHeaders& headers) const;
  const EventTypeSet& GetEventTypes() const { return types_; }
  const std::wstring& GetStorageFileName() const { return storage_file_name_; }
  void SetStorageFileName(const std::wstring& name) { storage_file_name_ = name; }

 protected:
  RecordData() = default;
  // Clears the body and replaces the headers by a map holding "Content-Type: application/x-enc-sb".
  static void StartRequest(Bytes& body, std::shared_ptr<net::HttpHeaders>& headers);
  // The stored flags, with UseGzip while the format's section of config.def does not switch it off.
  std::uint32_t FlagsWithGzipSetting(const wchar_t* section) const;

 private:
  Bytes payload_;
  std::uint32_t flags_ = 0;
  std::int64_t record_time_ = 0;
  std::wstring storage_file_name_;
  EventTypeSet types_;
};

}  // namespace plx::tolbin_client
