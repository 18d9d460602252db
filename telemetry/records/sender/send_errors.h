// The record sender's own delivery failures, collected as entries of one `Errors` message (equal failures
// counted, not repeated) until the report is due, then sent as the blob of a 12.1 event in a format-1
// record marked ErrorRecord.
//
// Threading: any thread; one mutex guards the entries and the first-failure time, and is held while the
// report record is built.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "plx/framework/gpb/tolbin/error_msg.pb.h"
#include "telemetry/records/formats/record_data.h"

namespace plx::tolbin_client {

struct IdentityBundle;
struct EventQueueLimits;

class SendErrorCollector {
 public:
  using ErrorData = proto::current::ErrorData;

  // The code is left out when it is -1; the text kept whole.
  void AddExceptionError(std::int32_t code, const std::string& text);
  // Texts of replies are kept to their first 1024 bytes.
  void AddBadReplyError(const std::string& text);
  // ClientErrorStatusCode for 400 to 499, UnexpectedStatusCode otherwise.
  void AddStatusError(std::int32_t status, const std::string& text);
  void AddServerError(std::int32_t status, const std::string& text);
  void AddError(const ErrorData& entry);

  // Due with a v3 product and identity and entries: when forced, beyond 1000 entries, or once the period
  // since the first failure has passed.
  bool IsReportDue(const IdentityBundle& bundle, const EventQueueLimits& limits, bool force);
  // The report record (empty when there is nothing or the format refuses it); the entries are gone either way.
  std::shared_ptr<RecordData> MakeReport(const IdentityBundle& bundle);

  // A copy of the entries not yet reported, for tests and diagnosis.
  proto::current::Errors Entries() const;

 private:
  mutable std::mutex lock_;
  proto::current::Errors entries_;
  std::int64_t first_failure_time_ = 0;
};

}  // namespace plx::tolbin_client
