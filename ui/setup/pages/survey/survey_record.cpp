// The survey record's parts, its event and its upload.
#include "ui/setup/pages/survey/survey_record.h"

#include <cwctype>
#include <exception>
#include <memory>
#include <vector>

#include "base/environment/os_version.h"
#include "base/log/front_end.h"
#include "base/random/random.h"
#include "framework/strings/conversions.h"
#include "net/http/transfer/curl_http.h"
#include "offers/local_storage.h"
#include "packages/formats/packed_version.h"
#include "platform/windows.h"
#include "products/device/device_identifier.h"
#include "ui/setup/ipm/ipm_url.h"

namespace plx::survey {

namespace {

const plx::log::LogSite kSite("survey", "5B81D0C7", __LINE__);

constexpr std::int64_t kUnixEpochTicks = 116444736000000000;  // 1970-01-01 in 100-ns ticks since 1601

std::int64_t NowMilliseconds() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  return (ticks - kUnixEpochTicks) / 10'000;
}

std::string Utf8(const std::wstring& text) { return plx::strings::to_narrow_utf8(text); }

// "ll-CC" of the user's default UI language; false when its code cannot be read.
bool UiLanguageCode(std::string& code) {
  std::wstring text;
  if (!GetLocaleCode(GetUserDefaultUILanguage(), text)) return false;
  if (const auto dash = text.find(L'-'); dash != std::wstring::npos)
    for (std::size_t i = dash + 1; i < text.size(); ++i) text[i] = static_cast<wchar_t>(std::towupper(text[i]));
  code = Utf8(text);
  return true;
}

const char* ArchitectureName(WORD architecture) {
  switch (architecture) {
    case 0: return "X86";
    case 5: return "ARM";
    case 6: return "Intel Itanium-based";
    case 9: return "X64";
    case 12: return "ARM64";
    default: return nullptr;
  }
}

void FillIdentity(const LocalStorage* storage, Json::Value& identity) {
  identity["guid"] = storage ? Utf8(storage->fingerprint) : std::string();
  identity["hwid"] = storage ? Utf8(storage->machine_id) : std::string();
  try {
    const std::unique_ptr<plx::device_identifier> device = plx::device_identifier_factory().Create(nullptr);
    identity["endpoint_id"] = Utf8(device->GetEndpointId());
    std::vector<std::string> changed;
    identity["fingerprint"] = Utf8(device->GetFingerprint(changed));
  } catch (const std::exception& e) {
    plx::log::Warning(kSite, "The device identity cannot be read: {}", e.what());
  }
}

void FillPlatform(Json::Value& platform) {
  using plx::environment::os_version;
  platform["os"] = "WINDOWS";
  platform["version"] = std::to_string(os_version::get_major_version()) + "." + std::to_string(os_version::get_minor_version());
  if (std::string code; UiLanguageCode(code)) platform["lang"] = code;
  TIME_ZONE_INFORMATION zone{};
  GetTimeZoneInformation(&zone);
  platform["time_zone"] = static_cast<Json::Int>(zone.Bias);
  platform["build"] = std::to_string(static_cast<std::int32_t>(os_version::get_build_number()));
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  if (const char* name = ArchitectureName(system.u.s.wProcessorArchitecture)) platform["architecture"] = name;
}

Json::Value OriginProduct(const LocalStorage* storage, const std::string& version) {
  Json::Value origin(Json::objectValue);
  origin["version_app"] = version;
  const std::int32_t edition = storage ? storage->edition : -1;
  if ((edition >= 1 && edition <= 3) || edition == 12 || edition == 14 || (edition >= 18 && edition <= 22))
    origin["id"] = 1;
  else if (edition >= 15 && edition <= 17)
    origin["id"] = 64;
  origin["edition"] = edition;
  return origin;
}

}  // namespace

std::string NewGuidText() {
  GUID guid{};
  return plx::crypto::FormatGuid(plx::crypto::create_guid(guid));
}

SurveyParts FillSurveyParts(const LocalStorage* storage) {
  SurveyParts parts;
  FillIdentity(storage, parts.identity);
  parts.installation["action"] = "UNINSTALL";
  FillPlatform(parts.platform);
  const std::string version =
      Utf8(plx::mervik::FormatPackedVersion(storage ? storage->installed_version : plx::mervik::kUnknownPackedVersion));
  parts.product["version_app"] = version;
  parts.product["id"] = 9998;
  parts.product["edition"] = 1;
  parts.origin_product = OriginProduct(storage, version);
  return parts;
}

Json::Value MakeSurveyRecord(const Json::Value& feedback, const SurveyParts& parts) {
  Json::Value entry(Json::objectValue);
  Json::Value& event = entry["event"];
  event["request_id"] = NewGuidText();
  event["time"] = static_cast<Json::Int64>(NowMilliseconds());
  event["subtype"] = 2;
  event["type"] = 15;
  entry["feedback"] = feedback;
  entry["feedback"]["origin_product"] = parts.origin_product;
  entry["identity"] = parts.identity;
  entry["installation"] = parts.installation;
  entry["platform"] = parts.platform;
  entry["product"] = parts.product;
  Json::Value record(Json::objectValue);
  record["record"].append(entry);
  return record;
}

void UploadSurveyRecord(const std::wstring& url, const Json::Value& record) {
  Json::StreamWriterBuilder compact;
  compact["commentStyle"] = "None";
  compact["indentation"] = "";
  const std::string body = Json::writeString(compact, record);
  const std::string styled = record.toStyledString();
  plx::http::Http http;
  plx::http::OutMemStream ignored;
  std::vector<std::string> headers{"Content-Type: application/json"};
  std::uint32_t status = 0;
  const std::uint16_t port = 0;
  const std::uint32_t code = http.PostToUrl(url.c_str(), &ignored, &status, &headers, &body, &port);
  const std::string where = Utf8(url);
  if (code != 0 || status < 200 || status > 299) {
    plx::log::Error(kSite, "Uninstall servey failed to sent to '{}' with code {}, status {}\r\n{}", where, code, status,
                    styled);
  } else {
    plx::log::Notice(kSite, "Uninstall servey successfully sent to '{}'\r\n{}", where, styled);
  }
}

}  // namespace plx::survey
