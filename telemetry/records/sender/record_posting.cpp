// The posting of one record and the judging of its reply: whether it may go at all, the POST, and what the
// status and the body make of it (finished or kept), with every failure filed in the error report.
#include <exception>

#include "framework/exceptions/exceptions.h"
#include "net/http/winhttp/certificate_checks.h"
#include "net/http/messages/http_streams.h"
#include "tasks/cancel/this_task.h"
#include "telemetry/client/client_log.h"
#include "telemetry/records/sender/record_sender.h"

namespace plx::tolbin_client {

namespace {

std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\n\r";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

void RecordSender::ConfigureHttpClient(net::HttpClient& client, bool pin) {
  std::shared_ptr<const net::HttpSettings> base = http_.load();
  if (!base) base = client.GetSettings();
  auto settings = base ? std::make_shared<net::HttpSettings>(*base) : std::make_shared<net::HttpSettings>();
  client.SetCertificateValidator(pin ? net::CertificateValidator(net::CertificatePinningValidator())
                                     : net::CertificateValidator());
  settings->verifyPeer = true;
  settings->verifyHost = true;
  client.SetSettings(std::move(settings));
  if (const auto proxy = proxy_.load()) client.SetProxySettings(proxy);
}

bool RecordSender::SendRecord(const RecordPtr& record, net::HttpClient& client,
                              std::shared_ptr<net::HttpMessageHandlerHint>& hint) {
  if (!record->IsSelectedForSending()) {
    ClientLog().info() << "Format " << record->GetDataFormat() << " is not enabled. Record dropped.";
    return true;
  }
  const EventQueueLimits limits = GetLimits();
  if (record->GetRecordTime() < CurrentEventTime() - limits.MaxRecordAge * 10 || record->GetRecordTime() == 0) {
    ClientLog().info() << "Record is too old. Record dropped.";
    return true;
  }
  const SendResult result = Send(record, client, k_protocol_https, hint);
  switch (result.kind) {
    case SendResultKind::Completed:
      if (result.status != 200) errors_.AddStatusError(result.status, result.text);
      return true;
    case SendResultKind::BadReply:
      errors_.AddBadReplyError(result.text);
      return false;
    case SendResultKind::Exception:
      errors_.AddExceptionError(result.code, result.text);
      return false;
    case SendResultKind::ServerError:
      errors_.AddServerError(result.status, result.text);
      return false;
    case SendResultKind::Unexpected:
      errors_.AddStatusError(result.status, result.text);
      return false;
  }
  return false;
}

SendResult RecordSender::Send(const RecordPtr& record, net::HttpClient& client, std::int32_t protocol,
                              std::shared_ptr<net::HttpMessageHandlerHint>& hint) {
  if (protocol != k_protocol_https) throw std::runtime_error("Unsupported protocol");
  try {
    return SendHttps(record, client, hint);
  } catch (const std::exception& e) {
    ClientLog().error() << "plx::tolbin_client::RecordSender::Send" << " (events: " << record->GetEventTypesText()
                        << ")";
    const auto* framework = dynamic_cast<const exceptions::detail::base*>(&e);
    return {SendResultKind::Exception, 0, framework ? framework->code() : -1, e.what()};
  }
}

SendResult RecordSender::SendHttps(const RecordPtr& record, net::HttpClient& client,
                                   std::shared_ptr<net::HttpMessageHandlerHint>& hint) {
  ClientLog().debug() << "plx::tolbin_client::RecordSender::SendHttps";
  Bytes address;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    address = client_address_;
  }
  const net::Url url = record->GetEndpoint(true);
  ClientLog().debug() << "URL: " << url.ToString();
  Bytes body;
  std::shared_ptr<net::HttpHeaders> headers;
  record->BuildRequestBody(address, body, headers);
  const std::string format = std::to_string(record->GetDataFormat());
  if (body.empty()) {
    ClientLog().error() << "Payload is empty";
    return {SendResultKind::Exception, 0, -1, "Record type: " + format + ": Payload is empty"};
  }
  Bytes sent = body;
  record->ApplyGzip(sent, *headers);
  if (sent.empty()) {
    ClientLog().error() << " GZIP of payload is empty";
    return {SendResultKind::Exception, 0, -1, "Record type: " + format + ": GZIP of payload is empty"};
  }
  tasklib::this_task::throw_if_cancelled();
  auto output = std::make_shared<net::MemoryOutputStream>();
  auto request = net::HttpRequest::CreatePost(url, headers, std::make_shared<net::SimpleBufInputStream>(std::move(sent)),
                                              net::HttpHeaders::Create(), output, nullptr);
  const net::HttpResponse response = client.PerformAsync(request, hint).get();
  hint = response.hint;
  return EvaluateResponse(record, body, response, output->Bytes());
}

SendResult RecordSender::EvaluateResponse(const RecordPtr& record, const Bytes& body, const net::HttpResponse& response,
                                          const Bytes& reply) {
  const std::int32_t status = response.statusCode;
  ClientLog().debug() << "Server response status code: " << status;
  std::string text;
  static const std::shared_ptr<net::HttpHeaders> no_headers = net::HttpHeaders::Create();
  const net::HttpHeaders& headers =
      response.request && response.request->responseHeaders ? *response.request->responseHeaders : *no_headers;
  const bool accepted = record->IsReplyAccepted(status, headers, reply, text);
  ClientLog().debug() << "Server response info: " << Trimmed(text);
  const std::string events = "(events: " + record->GetEventTypesText() + ")";
  const std::string name = Narrow(record->GetDisplayName());
  if (!accepted && status >= 200 && status <= 299) {
    ClientLog().warning() << "Incorrect server response " << events;
    return {SendResultKind::BadReply, -1, -1, text};
  }
  if (status == 200) {
    ClientLog().info() << name << " sent successfully " << events << ".";
    if (dump_) DumpSentData(record, body, response, reply);
    return {SendResultKind::Completed, 200, -1, {}};
  }
  if (status >= 400 && status <= 599) {
    ClientLog().info() << "Sending of " << name << " failed " << events << ".";
    if (status >= 500) return {SendResultKind::ServerError, status, -1, text};
    ClientLog().error() << "Server returned error code: " << status
                        << ". It is probably caused by a bug in envelope encoding " << events << ".";
    if (dump_) DumpSentData(record, body, response, reply);
    return {SendResultKind::Completed, status, -1, text};
  }
  if ((status >= 100 && status <= 199) || (status >= 300 && status <= 399)) {
    // An informational or redirecting answer (a captive portal's 302 among them) never reached the
    // collector: the record stays for a later pass.
    ClientLog().info() << name << " got the unexpected status code " << status << " " << events << ".";
    return {SendResultKind::Unexpected, status, -1, text};
  }
  ClientLog().info() << name << " sent (probably) successfully but with unexpected status code " << events << ".";
  if (dump_) DumpSentData(record, body, response, reply);
  return {SendResultKind::Completed, status, -1, text};
}

}  // namespace plx::tolbin_client
