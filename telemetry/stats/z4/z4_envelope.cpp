#include "telemetry/stats/z4/z4_envelope.h"

#include <chrono>
#include <memory>
#include <vector>

#include "base/files/operations/file_content.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "net/http/transfer/curl_http.h"
#include "net/http/transfer/output_streams.h"
#include "offers/local_storage.h"
#include "packages/formats/packed_version.h"
#include "platform/base/wide.h"
#include "platform/locales/locales.h"
#include "telemetry/json/collector_hosts.h"
#include "telemetry/json/tolbin_json_reporter.h"

namespace plx::stats {

namespace {

const log::LogSite kSite("z4stats", "6C1D93A1", __LINE__);

constexpr std::size_t kTextLimit = 300;
constexpr char kPath[] = "/v4/receive/json/67";

std::string IsoName(std::uint32_t language_id, LCTYPE type) {
  char name[16] = {};
  if (GetLocaleInfoA(language_id, type, name, sizeof name) == 0) return {};
  return name;
}

std::string CollectorUrl(bool stage) {
  return std::string("https://") + (stage ? tolbin::kStagingCollectorHost : tolbin::kProductionCollectorHost) + kPath;
}

}  // namespace

std::string SanitizeJsonText(const std::wstring& text) {
  std::string utf8 = platform::to_utf8(text);
  std::erase_if(utf8, [](char c) { return c == '\n' || c == '\r'; });
  return tolbin::CutUtf8(std::move(utf8), kTextLimit);
}

void SetSanitizedJsonString(Json::Value& object, const char* member, const std::wstring& text) {
  object[member] = SanitizeJsonText(text);
}

std::string FormatLanguageTag(std::uint32_t language_id) {
  const std::string language = IsoName(language_id, LOCALE_SISO639LANGNAME);
  if (language.empty()) return {};
  return language + "-" + IsoName(language_id, LOCALE_SISO3166CTRYNAME);
}

void WriteZ4File(const LocalStorage& storage, const wchar_t* name, const std::string& text) {
  try {
    files::set_file_content(files::CombinePath(storage.GetSetupFolder(), name), text.data(), text.size(),
                            files::content_create_always);
  } catch (const exceptions::error&) {
    // best effort: the statistics still go
  }
}

Json::Value BuildZ4Envelope(const LocalStorage& storage, const Json::Value& payload) {
  Json::Value record(Json::objectValue);
  Json::Value event(Json::objectValue);
  event["subtype"] = 1;
  event["time"] = Json::Int64(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
  event["type"] = 67;
  record["event"] = std::move(event);

  Json::Value identity(Json::objectValue);
  SetSanitizedJsonString(identity, "hwid", storage.machine_id);
  SetSanitizedJsonString(identity, "guid", storage.installation_guid);
  record["identity"] = std::move(identity);

  record["platform"] = tolbin::PlatformObject(
      tolbin::CutUtf8(FormatLanguageTag(storage.language), kTextLimit));

  Json::Value product(Json::objectValue);
  SetSanitizedJsonString(product, "id", storage.repository_id);
  const std::uint32_t version = storage.latest_program_version;
  product["version_app"] = SanitizeJsonText(mervik::FormatPackedVersion(version));
  product["build"] = version == 0xFFFFFFFFu ? Json::Int(-1) : Json::Int(version & 0xFFFF);
  record["product"] = std::move(product);
  record["payload"] = payload;

  Json::Value envelope(Json::objectValue);
  envelope["record"].append(std::move(record));
  return envelope;
}

void SendZ4Event(const LocalStorage& storage, const Json::Value& payload) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  const std::string text = Json::writeString(builder, BuildZ4Envelope(storage, payload));
  WriteZ4File(storage, L"Z4TolbinSent.txt", text);
  const std::string url = CollectorUrl(storage.stage);
  http::Http transfer;
  std::uint32_t code = transfer.Init();
  std::uint32_t status = 0;
  if (code == 0) {
    std::vector<std::string> headers{"Content-Type: application/json"};
    http::OutMemStream sink;
    code = transfer.Post(url, &sink, &status, &headers, &text);
  }
  log::Notice(kSite, "Z4 Stats: data sent to '{}' with code {}, status {}", url, code, status);
}

}  // namespace plx::stats
