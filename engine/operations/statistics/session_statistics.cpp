// The session statistics that the operations send with their JSON telemetry events of type 70
// (docs/formats/json-telemetry.md): the start object with the statistics session id and the end object with
// the session's downloads, the parts' versions and the operation's result.
#include <cstdint>
#include <exception>
#include <string>

#include "base/log/front_end.h"
#include "engine/process/mervik_process.h"
#include "net/download/dld_wrapper.h"
#include "net/http/resolution/ip_address_text.h"
#include "packages/formats/packed_version.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "platform/base/wide.h"
#include "script/context/text_limits.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("stats", "5B0C7E19", __LINE__);

constexpr std::uint32_t kInvalidVersion = 0xFFFFFFFF;

void SetVersion(Json::Value& object, const char* name, std::uint32_t version, std::wstring (*format)(std::uint32_t)) {
  object[name] = version == kInvalidVersion ? std::string("invalid") : platform::to_utf8(format(version));
}

// The server address as text; empty when the name never resolved (no address), and when it cannot be written.
std::wstring AddressText(const downloader::IpAddress& address) {
  if (!address.valid()) return {};
  try {
    return net::IpAddressToText(address.bytes());
  } catch (const std::exception& e) {
    log::Error(kSite, e, "The server address of the last failed download cannot be written.");
    return {};
  }
}

}  // namespace

Json::Value MervikProcess::BuildSessionInfo() const {
  Json::Value mervik(Json::objectValue);
  repository::SetTruncatedJsonString(mervik, "session_id", state_.analytics_client_id);
  Json::Value info(Json::objectValue);
  info["mervik"] = std::move(mervik);
  return info;
}

Json::Value MervikProcess::ReportSessionStatistics() {
  Json::Value info = BuildSessionInfo();
  Json::Value& mervik = info["mervik"];
  if (download_wrapper_) {
    const downloader::DldWrapper::Statistics& counters = download_wrapper_->statistics;
    mervik["bytes"] = Json::UInt64(counters.bytes);
    mervik["tspan"] = Json::UInt64(counters.tspan / 1000);
    mervik["bytes_ok"] = Json::UInt64(counters.bytesOK);
    mervik["tspan_ok"] = Json::UInt64(counters.tspanOK / 1000);
    if (const auto& failed = counters.lastFailedUrl) {
      mervik["last_errorneous_http_status"] = Json::UInt(counters.lastHttpStatus);
      repository::SetTruncatedJsonString(mervik, "last_errorneous_url", failed->url);
      repository::SetTruncatedJsonString(mervik, "last_erroneous_ip", AddressText(failed->address));
      mervik["last_erroneous_expected_size"] = Json::UInt64(counters.lastSize);
      mervik["last_erroneous_error_code"] = Json::UInt(counters.lastError);
      mervik["last_erroneous_downloaded_size"] = Json::UInt64(counters.lastTransferred);
    }
  }
  if (pkg_engine_) {
    // A self-extracting start reports the versions it brings, any other start those in place.
    const bool sfx = state_.IsSfxStart();
    const auto record = [sfx](const PartInfo& part) { return sfx ? part.latest.version : part.installed.version; };
    if (const PartInfo* vps = pkg_engine_->GetPart(L"vps")) {
      SetVersion(mervik, "part_vps_1_str", vps->loaded_installed_version, FormatVpsVersion);
      SetVersion(mervik, "part_vps_2_str", record(*vps), FormatVpsVersion);
    }
    if (const PartInfo* setup = pkg_engine_->GetPart(L"setup")) {
      SetVersion(mervik, "part_setup_1_str", setup->loaded_installed_version, FormatPackedVersion);
      SetVersion(mervik, "part_setup_2_str", record(*setup), FormatPackedVersion);
    }
    if (const PartInfo* program = pkg_engine_->GetPart(L"program")) {
      SetVersion(mervik, "part_program_2_str", record(*program), FormatPackedVersion);
    }
  }
  mervik["status"] = Json::UInt(error_code_);
  return info;
}

}  // namespace plx::mervik
