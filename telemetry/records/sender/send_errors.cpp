#include "telemetry/records/sender/send_errors.h"

#include "telemetry/records/formats/fraction.h"
#include "telemetry/records/formats/record_registry.h"
#include "telemetry/records/formats/tolbin_record_data.h"
#include "telemetry/records/identity/identity_bundle.h"
#include "telemetry/records/sender/event_queue_limits.h"

namespace plx::tolbin_client {

namespace {

namespace current = proto::current;

constexpr std::size_t k_reply_text_limit = 1024;
constexpr int k_entries_due = 1000;

current::ErrorData entry(current::ErrorType type, std::string text) {
  current::ErrorData e;
  e.set_type(type);
  e.set_protocol(current::HTTPS);
  e.set_message(std::move(text));
  return e;
}

std::string reply_text(const std::string& text) { return text.substr(0, k_reply_text_limit); }

}  // namespace

void SendErrorCollector::AddExceptionError(std::int32_t code, const std::string& text) {
  auto e = entry(current::Exception, text);
  if (code != -1) e.set_code(code);
  AddError(e);
}

void SendErrorCollector::AddBadReplyError(const std::string& text) {
  AddError(entry(current::MissingHeader, reply_text(text)));
}

void SendErrorCollector::AddStatusError(std::int32_t status, const std::string& text) {
  const bool client = status >= 400 && status <= 499;
  auto e = entry(client ? current::ClientErrorStatusCode : current::UnexpectedStatusCode, reply_text(text));
  e.set_code(status);
  AddError(e);
}

void SendErrorCollector::AddServerError(std::int32_t status, const std::string& text) {
  auto e = entry(current::ServerErrorStatusCode, reply_text(text));
  e.set_code(status);
  AddError(e);
}

void SendErrorCollector::AddError(const ErrorData& error) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (entries_.error_size() == 0) first_failure_time_ = CurrentEventTime();
  for (auto& existing : *entries_.mutable_error()) {
    if (SameError(existing, error)) {
      existing.set_count(existing.count() + 1);
      return;
    }
  }
  auto* added = entries_.add_error();
  *added = error;
  added->set_count(1);
}

bool SendErrorCollector::IsReportDue(const IdentityBundle& bundle, const EventQueueLimits& limits, bool force) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (!bundle.v3_product || !bundle.v3_identity || entries_.error_size() == 0) return false;
  if (force || entries_.error_size() > k_entries_due) return true;
  return CurrentEventTime() >= first_failure_time_ + limits.ErrorReportPeriod * 10;
}

std::shared_ptr<RecordData> SendErrorCollector::MakeReport(const IdentityBundle& bundle) {
  auto event = std::make_shared<TolbinEvent>();
  event->SetType({12, 1});
  const std::lock_guard<std::mutex> guard(lock_);
  if (entries_.error_size() == 0) return nullptr;
  Blob blob(entries_.ByteSizeLong());
  entries_.SerializeToArray(blob.data(), static_cast<int>(blob.size()));
  event->SetBlob(1, std::move(blob));
  event->SetTime(first_failure_time_);
  auto record = RecordData_Impl::creator_map::instance().CreateFromEvents(TolbinRecordData::format_id, {event}, bundle,
                                                                          ErrorRecord);
  entries_.Clear();
  first_failure_time_ = 0;
  return record;
}

current::Errors SendErrorCollector::Entries() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return entries_;
}

}  // namespace plx::tolbin_client
