// The streamback client (see streamback_client.h).
#include "services/submission/streamback_client.h"

#include <chrono>
#include <exception>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "framework/strings/conversions.h"
#include "messages/submission/sample_lab.pb.h"
#include "net/http/messages/http_headers.h"
#include "net/http/messages/http_request.h"
#include "net/http/winhttp/winhttp_sync_message_handler.h"
#include "platform/windows.h"
#include "services/submission/streamback_streams.h"
#include "tasks/cancel/cancellation.h"

namespace plx::services::submission {

namespace {

// Deployment constants: the sample servers of each client id.
const std::map<std::int32_t, const char*>& DefaultServers() {
  static const std::map<std::int32_t, const char*> table = {
      {1, "https://sb1.dorad.test"},
      {2, "https://sb.dorad.test"},
      {11, "https://sb11.dorad.test"},
      {22, "https://submit.dorad.test"},
      {25, "https://submit.dorad.test"},
  };
  return table;
}

std::string LittleEndianBytes(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xFF);
  return bytes;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    text.push_back(kDigits[static_cast<std::uint8_t>(c) >> 4]);
    text.push_back(kDigits[static_cast<std::uint8_t>(c) & 0xF]);
  }
  return text;
}

// The value of a varint field `number` that the parse kept among the unknown fields (an enum value the
// schema does not list); the last one wins, as it would for a known field.
std::optional<std::uint64_t> UnknownVarint(const std::string& unknown, std::uint32_t number) {
  std::optional<std::uint64_t> found;
  std::size_t at = 0;
  const auto varint = [&](std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64 && at < unknown.size(); shift += 7) {
      const auto byte = static_cast<std::uint8_t>(unknown[at++]);
      value |= std::uint64_t(byte & 0x7F) << shift;
      if (!(byte & 0x80)) return true;
    }
    return false;
  };
  while (at < unknown.size()) {
    std::uint64_t key = 0;
    if (!varint(key)) break;
    const std::uint32_t wire = key & 7;
    std::uint64_t value = 0;
    if (wire == 0) {
      if (!varint(value)) break;
      if ((key >> 3) == number) found = value;
    } else if (wire == 1 || wire == 5) {
      at += wire == 1 ? 8 : 4;
    } else if (wire == 2) {
      if (!varint(value) || value > unknown.size() - at) break;
      at += static_cast<std::size_t>(value);
    } else {
      break;  // groups are not used by these messages
    }
  }
  return found;
}

// The machine's clock, in whole seconds since 1970.
std::int64_t NowSeconds() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const auto units = static_cast<std::int64_t>(static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime);
  return (units - 116444736000000000) / 10000000;
}

[[noreturn]] void ThrowStatus(const net::HttpMessageHandler::Result& result) {
  throw exceptions::error(exceptions::error_formatted, result.statusCode,
                          "Request failed with status code: {}, reason '{}'", result.statusCode, result.statusText);
}

net::HttpMessageHandler::Result Perform(net::WinHttpSyncMessageHandler& handler,
                                        const std::shared_ptr<net::HttpRequest>& request) {
  try {
    return handler.Perform(request, nullptr);
  } catch (const tasklib::canceled_exception&) {
    throw exceptions::error(-1, "Request failed, reason 'cancelled'");
  }
}

std::shared_ptr<net::HttpHeaders> OctetStreamHeaders() {
  auto headers = net::HttpHeaders::Create();
  headers->Add(std::string("Content-Type"), std::string("application/octet-stream"));
  return headers;
}

}  // namespace

net::Url ResolveStreambackUrl(std::int32_t client_id) {
  const std::wstring path = fmt::format(L"pxcfg://settings/StreamBack/dorad_streamback_{:03d}", client_id);
  std::wstring configured;
  try {
    if (settings::AcquireSettingsModule()->GetPropertyOrDefaultString(path.c_str(), &configured) != 0) {
      configured.clear();
    }
  } catch (const std::exception&) {
    configured.clear();  // no settings module: the deployment's table
  }
  if (!configured.empty()) return net::Url::FromWideString(configured);
  const auto& table = DefaultServers();
  const auto found = table.find(client_id);
  if (found == table.end()) {
    throw exceptions::error(exceptions::error_formatted, "Streamback client {} does not have an url defined.",
                            client_id);
  }
  return net::Url::FromUtf8String(found->second);
}

StreambackResolution ReadStreambackResolution(const std::string& body) {
  SbResponse response;
  response.ParseFromString(body);  // what could not be read stays absent
  StreambackResolution resolution;
  if (!response.has_plain_data_resolution()) return resolution;
  const SbPlainDataResolution& plain = response.plain_data_resolution();
  if (plain.has_resolution()) {
    switch (plain.resolution()) {
      case SbPlainDataResolution::RESOLUTION_DELETE: resolution.kind = StreambackResolutionKind::Done; break;
      case SbPlainDataResolution::RESOLUTION_LATER: resolution.kind = StreambackResolutionKind::Later; break;
      case SbPlainDataResolution::RESOLUTION_SUBMIT_RAW: resolution.kind = StreambackResolutionKind::Upload; break;
    }
  } else if (UnknownVarint(plain.unknown_fields(), 1)) {
    throw exceptions::error(ERROR_INVALID_PARAMETER, "Unknown resolution type");
  }
  if (plain.has_offset()) resolution.offset = plain.offset();
  resolution.size = plain.has_length() ? plain.length() : -1;
  resolution.uploadId = Hex(plain.upload_id());
  if (plain.has_server_address()) {
    if (plain.server_address().size() != 4) {
      throw exceptions::error("Server field length mismatch. Expecting 4 byte IPv4 address.");
    }
    for (int i = 0; i < 4; ++i) resolution.serverAddress[i] = static_cast<std::uint8_t>(plain.server_address()[i]);
  }
  return resolution;
}

StreambackClient::StreambackClient(std::int32_t client_id, SubmissionIdentity identity)
    : client_id_(client_id),
      url_(ResolveStreambackUrl(client_id)),
      identity_(std::move(identity)),
      handler_(net::WinHttpSyncMessageHandler::Create()) {
  if (url_.scheme != "https") {
    net::Url secure;
    secure.scheme = "https";
    secure.host = url_.host;
    url_ = secure;
  }
}

StreambackClient::~StreambackClient() = default;

StreambackResolution StreambackClient::SubmitMetadata(const std::string& metadata) {
  SbRequest message;
  Identity& identity = *message.mutable_identity();
  if (!identity_.installationId.empty()) identity.set_guid(identity_.installationId);
  if (!identity_.accountUid.empty()) identity.set_account_uid(identity_.accountUid);
  if (identity_.edition != 0) identity.set_product_id(LittleEndianBytes(identity_.edition));
  if (identity_.programVersion != 0) identity.set_program_version(LittleEndianBytes(identity_.programVersion));
  identity.set_hardware_id(std::string(identity_.machineFingerprint.begin(), identity_.machineFingerprint.end()));
  message.set_field_4(0);
  message.set_client_id(client_id_);
  message.set_timestamp(NowSeconds());
  message.set_payload(metadata);
  message.set_app_type(static_cast<std::int32_t>(identity_.appType));
  const std::string serialized = message.SerializeAsString();

  net::Url url = url_;
  url.path = "/V1/MD";
  url.query.clear();
  auto body = std::make_shared<net::SimpleBufInputStream>(std::vector<std::uint8_t>(serialized.begin(), serialized.end()));
  auto output = std::make_shared<sb::BufferStealer>();
  const auto request =
      net::HttpRequest::CreatePost(url, OctetStreamHeaders(), body, net::HttpHeaders::Create(), output, nullptr);
  const net::HttpMessageHandler::Result result = Perform(*handler_, request);
  if (result.statusCode != 200) ThrowStatus(result);
  const std::vector<std::uint8_t> answer = output->Take();
  return ReadStreambackResolution(std::string(answer.begin(), answer.end()));
}

void StreambackClient::SubmitRaw(const StreambackResolution& resolution, const std::uint8_t* data,
                                 std::uint64_t size) {
  net::Url url = url_;
  url.path = "/V1/PD/" + resolution.uploadId;
  url.query.clear();
  auto headers = OctetStreamHeaders();
  headers->Add(std::string("Host"), url_.host);
  auto body = std::make_shared<sb::SpanStream>(data, size);
  const auto request =
      net::HttpRequest::CreatePost(url, headers, body, net::HttpHeaders::Create(), nullptr, nullptr);
  const auto& a = resolution.serverAddress;
  request->serverAddress = fmt::format(L"{:d}.{:d}.{:d}.{:d}", a[0], a[1], a[2], a[3]);
  const net::HttpMessageHandler::Result result = Perform(*handler_, request);
  if (result.statusCode != 200) ThrowStatus(result);
}

}  // namespace plx::services::submission
