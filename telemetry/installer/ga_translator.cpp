// The installer's web-analytics translator (see ga_translator.h).
#include "telemetry/installer/ga_translator.h"

#include <optional>
#include <utility>
#include <vector>

#include "base/random/random.h"
#include "net/http/url.h"
#include "packages/formats/packed_version.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "telemetry/webanalytics/deployment.h"

namespace plx::mervik {

namespace {

using event_manager::CustomParamType;
using event_manager::IEvent;

using Label = const char* (*)(std::int64_t);

const char* HitTypeLabel(std::int64_t v) { return v == 1 ? "screenview" : v == 2 ? "event" : ""; }
const char* EventActionLabel(std::int64_t v) {
  static const char* const names[] = {"Check", "Uncheck", "Online", "Offline", "Cancel"};
  return v >= 1 && v <= 5 ? names[v - 1] : "";
}
const char* OfferStatusLabel(std::int64_t v) {
  static const char* const names[] = {"View", "Accepted", "Declined"};
  return v >= 1 && v <= 3 ? names[v - 1] : "";
}
const char* InstallationTypeLabel(std::int64_t v) { return v == 1 ? "Custom" : v == 2 ? "Express" : ""; }
const char* InstallerTypeLabel(std::int64_t v) { return v == 1 ? "Online" : v == 2 ? "Offline" : ""; }

bool IsInstallerHit(const IEvent& event) {
  const event_manager::EventType type = event.GetType();
  return type.first == 1 && type.second == 2;
}

bool IsSisterBrand() {
  try {
    return branding::GetThisBrand() == branding::Brand::xal;
  } catch (const std::exception&) {
    return false;
  }
}

// Integers of a label table become its text; an integer of any other kind of table becomes empty text.
std::string EditionText(std::int64_t code) {
  return code >= INT32_MIN && code <= INT32_MAX ? webanalytics::GetEditionName(static_cast<std::int32_t>(code)) : "";
}
std::string VersionText(std::int64_t value) {
  const auto version = static_cast<std::uint32_t>(value & 0xFFFFFFFF);
  return version == kUnknownPackedVersion ? std::string() : platform::to_utf8(FormatPackedVersion(version));
}

// The ordered pairs of one hit.
class HitBuilder {
 public:
  explicit HitBuilder(const IEvent& event) : params_(event.GetCustomParams()) {}

  void Append(std::string key, std::string value) { pairs_.emplace_back(std::move(key), std::move(value)); }
  // "add key ← name": nothing when absent unless `always`; false when absent and `required`.
  bool Add(const char* key, const wchar_t* name, bool always = false, bool required = false) {
    return AddWith(key, name, [](const event_manager::CustomParamValue& v) { return Plain(v); }, always, required);
  }
  bool AddLabel(const char* key, const wchar_t* name, Label label, bool required = false) {
    return AddWith(key, name, [label](const event_manager::CustomParamValue& v) {
      return v.type == CustomParamType::Integer ? std::string(label(v.int_value)) : std::string();
    }, false, required);
  }
  template <class Convert>
  bool AddWith(const char* key, const wchar_t* name, Convert convert, bool always = false, bool required = false) {
    const auto found = params_.find(name);
    if (found == params_.end()) {
      if (always) Append(key, {});
      return !required;
    }
    Append(key, convert(found->second));
    return true;
  }
  std::optional<std::string> Text(const wchar_t* name) const {
    const auto found = params_.find(name);
    if (found == params_.end()) return std::nullopt;
    return Plain(found->second);
  }
  std::string Encode() const { return net::MakeQueryString(pairs_); }

  static std::string Plain(const event_manager::CustomParamValue& value) {
    switch (value.type) {
      case CustomParamType::String: return platform::to_utf8(value.string_value);
      case CustomParamType::Integer: return std::to_string(value.int_value);
      default: return {};
    }
  }
  const event_manager::CustomParams& params() const { return params_; }

 private:
  const event_manager::CustomParams& params_;
  std::vector<std::pair<std::string, std::string>> pairs_;
};

auto IntegerThrough(std::string (*text)(std::int64_t)) {
  return [text](const event_manager::CustomParamValue& v) {
    return v.type == CustomParamType::Integer ? text(v.int_value) : std::string();
  };
}

std::string LanguageOf(const event_manager::CustomParamValue& v) {
  return v.type == CustomParamType::Integer ? GaLanguageText(v.int_value) : std::string();
}

}  // namespace

std::string GaLanguageText(std::int64_t language) {
  if (language < 0 || language > 0xFFFFFFFF) return {};
  const auto locale = static_cast<LCID>(language);
  char name[100] = {};
  std::string text;
  if (GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, name, sizeof name) > 0) text = std::string(name) + "-";
  char country[100] = {};
  if (GetLocaleInfoA(locale, LOCALE_SISO3166CTRYNAME, country, sizeof country) > 0) text += country;
  return text;
}

GaTranslator::GaTranslator() {
  GUID guid{};
  fallback_client_id_ = crypto::FormatGuid(crypto::create_guid(guid));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (GetVersionExW(&info)) {
    os_version_ = std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion);
  }
}

bool GaTranslator::GetSampling(const IEvent& event, std::int32_t& divisor, std::int32_t& bucket) {
  if (!IsInstallerHit(event)) return false;
  divisor = 1;
  bucket = 0;
  return true;
}

bool GaTranslator::GetTrackingId(const IEvent& event, std::string& tracking_id) {
  if (!IsInstallerHit(event)) return false;
  const bool installation = event.GetType().third == 8;
  if (IsSisterBrand()) {
    tracking_id = installation ? kGaTrackingIdSisterInstallation : kGaTrackingIdSister;
  } else {
    tracking_id = installation ? kGaTrackingIdMainInstallation : kGaTrackingIdMain;
  }
  return true;
}

std::string GaTranslator::Translate(const IEvent& event, const std::string& tracking_id) {
  if (!IsInstallerHit(event)) return {};
  HitBuilder hit(event);
  hit.Append("v", "1");
  if (!hit.AddLabel("t", L"HitType", HitTypeLabel, true)) return {};
  hit.Append("tid", tracking_id);
  hit.Append("dh", IsSisterBrand() ? kGaDocumentHostSister : kGaDocumentHostMain);
  hit.AddWith("ul", L"UserLanguage", LanguageOf);
  if (!hit.Add("dt", L"DocumentTitle", false, true)) return {};
  hit.Add("ec", L"EventCategory");
  hit.Add("ds", L"DataSource");
  hit.Add("uid", L"Midex", true);

  if (event.GetType().third == 8) {
    const std::optional<std::string> client = hit.Text(L"GaClientId");
    if (client && !client->empty()) {
      hit.Add("cid", L"GaClientId", true);
      hit.Add("cd41", L"GaClientId", true);
    } else {
      hit.Add("cid", L"StandardGuid", true);
    }
    hit.Add("cd20", L"ApplicationInstallerId", true);
    hit.AddLabel("ea", L"EventAction", EventActionLabel);
    if (!hit.Add("dp", L"ScreenName", false, true)) return {};
    std::string label;
    const auto& params = hit.params();
    const auto name = params.find(L"ApplicationName");
    const auto version = params.find(L"ApplicationVersion");
    if (name != params.end() && version != params.end()) {
      label = IntegerThrough(EditionText)(name->second) + " " + IntegerThrough(VersionText)(version->second);
    }
    hit.Append("el", label);
    for (const auto& [key, param] : {std::pair{"cm2", L"cm2"}, {"cm6", L"cm6"}, {"cm15", L"cm15"},
                                     {"ev", L"EventValue"}, {"cd35", L"cd35"}, {"ni", L"ni"}}) {
      hit.Add(key, param);
    }
    return hit.Encode();
  }

  const std::optional<std::string> guid = hit.Text(L"StandardGuid");
  hit.Append("cid", guid ? *guid : fallback_client_id_);
  hit.AddLabel("ea", L"EventAction", EventActionLabel);
  hit.Append("sr", std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" + std::to_string(GetSystemMetrics(SM_CYSCREEN)));
  if (!hit.Add("cd", L"ScreenName", false, true)) return {};
  if (!hit.AddWith("an", L"ApplicationName", IntegerThrough(EditionText), false, true)) return {};
  hit.AddWith("av", L"ApplicationVersion", IntegerThrough(VersionText));
  hit.Add("aiid", L"ApplicationInstallerId", true);
  hit.AddLabel("cd11", L"InstallationOfferStatus", OfferStatusLabel);
  hit.Add("cd12", L"InstallationOfferLabel");
  hit.Add("el", L"EventLabel");
  hit.AddLabel("cd1", L"InstallationType", InstallationTypeLabel);
  hit.AddLabel("cd3", L"InstallerType", InstallerTypeLabel);
  hit.Add("cd5", L"StandardGuid");
  hit.Add("cd6", L"InstallerAge");
  hit.Append("cd7", os_version_);
  for (const auto& [key, param] : {std::pair{"cd9", L"Midex"}, {"cd10", L"DaysSinceInstallation"}, {"cm1", L"cm1"},
                                   {"cm2", L"cm2"}, {"cm3", L"cm3"}, {"cm4", L"cm4"}, {"cd17", L"cd17"},
                                   {"cm5", L"cm5"}, {"cd18", L"cd18"}, {"cd25", L"cd25"}}) {
    hit.Add(key, param);
  }
  return hit.Encode();
}

}  // namespace plx::mervik
