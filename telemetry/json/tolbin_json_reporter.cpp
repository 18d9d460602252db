#include "telemetry/json/tolbin_json_reporter.h"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "base/environment/os_version.h"
#include "base/log/front_end.h"
#include "packages/formats/packed_version.h"
#include "platform/base/wide.h"
#include "platform/locales/locales.h"
#include "platform/windows.h"

namespace plx::tolbin {

namespace {

const log::LogSite kSite("tolbin_rep", "3E81B7C5", __LINE__);

constexpr std::size_t kTextLimit = 300;
constexpr int kLocaleNameChars = 85;

std::string Text(const std::wstring& text) { return CutUtf8(platform::to_utf8(text), kTextLimit); }

std::string LocaleName(std::uint32_t lcid) {
  wchar_t name[kLocaleNameChars] = {};
  if (LCIDToLocaleName(lcid, name, kLocaleNameChars, 0) == 0) return {};
  return Text(name);
}

std::optional<int> Architecture(environment::platform_kind platform) {
  switch (platform) {
    case environment::x86:
      return 1;
    case environment::x64:
      return 2;
    case environment::arm:
      return 3;
    case environment::arm64:
      return 4;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string CutUtf8(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  // A continuation byte at the cut belongs to a character that does not fit: cut before its lead byte.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

Json::Value PlatformObject(std::string lang) {
  Json::Value platform(Json::objectValue);
  platform["os"] = 1;
  platform["version"] = fmt::format("{}.{}", environment::os_version::get_major_version(),
                                    environment::os_version::get_minor_version());
  platform["build"] = Json::UInt(environment::os_version::get_build_number());
  if (const auto architecture = Architecture(environment::os_version::get_native_platform())) {
    platform["architecture"] = *architecture;
  }
  platform["lang"] = std::move(lang);
  return platform;
}

tolbin_json_reporter::tolbin_json_reporter(std::int32_t product_code)
    : product_code_(product_code), sender_(std::make_unique<sender>()) {}

tolbin_json_reporter::~tolbin_json_reporter() = default;

bool tolbin_json_reporter::BuildEnvelope(const JsonEventId& event, Json::Value& envelope) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  Json::Value id(Json::objectValue);
  id["type"] = event.type;
  id["subtype"] = event.subtype;
  id["time"] = Json::Int64(now.count());
  envelope["event"] = id;

  std::wstring hwid, guid;
  if (!GetIdentity(hwid, guid)) {
    log::Error(kSite, "The identity is not present.");
    return false;
  }
  Json::Value identity(Json::objectValue);
  identity["hwid"] = Text(hwid);
  identity["guid"] = Text(guid);
  envelope["identity"] = identity;

  envelope["platform"] = PlatformObject(LocaleName(GetUserDefaultLCID()));

  Json::Value installation(Json::objectValue);
  if (const auto aiid = GetInstallationId()) installation["aiid"] = Text(*aiid);
  envelope["installation"] = installation;

  int edition = -1;
  std::uint32_t version = 0;
  std::uint32_t language = 0;
  if (GetProduct(edition, version, language)) {
    Json::Value product(Json::objectValue);
    product["id"] = product_code_;
    if (version != 0xFFFFFFFFu) {
      product["version_app"] = Text(mervik::FormatPackedVersion(version));
      product["build"] = Json::UInt(version & 0xFFFF);
    }
    product["edition"] = edition;
    product["lang"] = LocaleName(language);
    envelope["product"] = product;
  } else {
    envelope.removeMember("product");
  }
  return true;
}

void tolbin_json_reporter::SendEvent(const JsonEventId& event, Json::Value& payload) {
  log::Info(kSite, "Set event sending '{}.{}'.", event.type, event.subtype);
  Json::Value envelope = std::move(payload);
  payload = Json::Value();
  if (!envelope.isObject()) envelope = Json::Value(Json::objectValue);
  if (!BuildEnvelope(event, envelope)) {
    log::Fatal(kSite, "Base tolbin envelope can not be constructed for event '{}.{}'.", event.type, event.subtype);
    return;
  }
  Json::Value document(Json::objectValue);
  document["record"].append(std::move(envelope));
  std::string url = fmt::format("https://{}/v4/receive/json/{}", staging_ ? kStagingCollectorHost : kProductionCollectorHost,
                                event.type);
  log::Debug(kSite, "tolbin payload:\r\n{}\r\n", WriteJson(document, " "));
  if (!sender_) {
    log::Fatal(kSite, "Sending event '{}.{}' failed (sender object is empty).", event.type, event.subtype);
    return;
  }
  sender_->Send(event, std::move(url), std::move(document));
}

void tolbin_json_reporter::SendEvent(const JsonEventId& event) {
  Json::Value payload(Json::objectValue);
  SendEvent(event, payload);
}

}  // namespace plx::tolbin
