/*
 * Fetches a node's file over HTTP, has its signature checked and puts it on disk, working
 * throughout on one in-memory copy of the body. Download first fills the product version into the
 * node's URL and gets the bytes, then enters a loop that verifies them, looks up the target and
 * writes. Verification and write errors arrive at one handler, which chooses between giving up and
 * another round. The objects keep nothing between calls; what outlives a call is the written file
 * and the policy settings.
 */
#include "remote/kyrn/branding/download_service.h"

#include <optional>

#include "base/encoding/base64.h"
#include "framework/settings/src/property/settings.h"
#include "platform/windows.h"
#include "remote/kyrn/branding/branding_lib.h"
#include "remote/kyrn/branding/core_branding_node.h"
#include "remote/kyrn/registry/kyrn_error.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/text_tokens.h"

namespace plx::kyrn {

// For a recorded version 25.3.107, MajorMinor gives "25.3", MajorZero "25.0" and the default
// branch "25.3.107".
std::wstring BrandingProductInfoImpl::GetVersionText(VersionTextFormat format) {
  const VersionQuad version =
      Instances().GetLumic().GetProductVersion(Instances().GetBrandingLib().GetThisProductId());
  const std::wstring major = std::to_wstring(version.major);
  const std::wstring minor = std::to_wstring(version.minor);
  switch (format) {
    case VersionTextFormat::MajorMinor:
      return major + L"." + minor;
    case VersionTextFormat::MajorZero:
      return major + L".0";
    case VersionTextFormat::Major:
      return major;
    case VersionTextFormat::Minor:
      return minor;
    default:
      return major + L"." + minor + L"." + std::to_wstring(version.build);
  }
}

std::wstring DownloadServiceImpl::ExpandVersionToken(const std::wstring& url, const std::wstring& version) {
  return ReplaceEveryToken(url, L"{prodversion}", version);
}

std::string DownloadServiceImpl::GetNodeFile(const std::wstring& url) {
  HttpResult result = Instances().GetHttp().Get(net::Url::FromWideString(url), net::HttpHeaders::Create());
  if (result.body.empty()) throw exceptions::KyrnError(1168, "Empty Response");
  // The body is a member of a local, not a local itself, so a plain return would copy it.
  return std::move(result.body);
}

// All three settings are attempted, in the order result, data, location, before the codes are
// looked at. A failed one is only logged and does not hold back the others.
void DownloadServiceImpl::SetPolicySettings(bool result, const std::wstring& data, const std::wstring& location) {
  settings::ISettings& settings = Instances().GetSettings();
  const std::int32_t codes[] = {settings.SetPropertyInt32(k_policy_result_path, result ? 1 : 0),
                                settings.SetPropertyString(k_policy_data_path, data),
                                settings.SetPropertyString(k_policy_location_path, location)};
  for (const std::int32_t code : codes) {
    if (code != 0) Log(log::error, __LINE__, "Failed to store the policy settings: {}", code);
  }
}

DownloadOutcome DownloadServiceImpl::Download(const std::wstring& kind, const std::shared_ptr<ICoreBrandingNode>& node) {
  if (!node) throw exceptions::KyrnError(87, "Empty Node");
  const std::optional<std::wstring> url = node->GetDownloadUrl();
  if (!url) {
    throw exceptions::KyrnError(plx::exceptions::error_formatted, 87, L"Branding node '{}' has no download URL", kind);
  }
  IBrandingProductInfo& info = Instances().GetBrandingProductInfo();
  std::wstring version;
  std::string body;
  // A framework exception in the first attempt, an empty body included, leads to the second:
  // version 25.3 asks for "25.3", then for "25.0". The second attempt runs inside the handler, so
  // its own exception leaves Download before the loop has touched the disk or the settings.
  try {
    version = info.GetVersionText(VersionTextFormat::MajorMinor);
    body = GetNodeFile(ExpandVersionToken(*url, version));
  } catch (const plx::exceptions::detail::base&) {
    version = info.GetVersionText(VersionTextFormat::MajorZero);
    body = GetNodeFile(ExpandVersionToken(*url, version));
  }
  Log(log::debug, __LINE__, "Branding target detected: {}", version);

  const bool policy = kind == L"policy";
  int retries = 0;
  bool verified = false;
  std::wstring location;
  for (;;) {
    try {
      // Verified once: every write below uses these very bytes.
      if (!verified) {
        Instances().GetBrandingDataVerifier().VerifyData(body.data(), body.size());
        verified = true;
      }
      const std::optional<std::wstring> target = node->GetFileLocation();
      if (!target) {
        Log(log::error, __LINE__, "Branding node '{}' has no file location", kind);
        return DownloadOutcome::NotWritten;
      }
      location = *target;
      const DWORD code =
          Instances().GetFilesWrapper()->set_file_content_with_lock(location, body.data(), body.size(), true);
      // Raising the code sends a failed write through the same handler as a failed verification.
      if (code != 0) {
        throw plx::exceptions::error(plx::exceptions::error_formatted, static_cast<int>(code),
                                     L"Failed to write branding file '{}'", location);
      }
      // Overwrites what an earlier failed write stored, so no old data stays pending once the file
      // is in place.
      if (policy) SetPolicySettings(true, L"", L"");
      return DownloadOutcome::Written;
    } catch (const plx::exceptions::error& e) {
      Log(log::error, __LINE__, "{}", e.what());
      // The code counts as a refusal only while the bytes are unverified; the same code from a
      // later write is handled as a write failure.
      if (e.code() == 323 && !verified) return DownloadOutcome::Refused;
      if (!policy) return DownloadOutcome::NotWritten;
      // A policy gets four tries: the first three failures store the settings and go round again,
      // the fourth returns with those settings still in place.
      if (retries >= 3) return DownloadOutcome::Pending;
      ++retries;
      // Base64 keeps the bytes whose signature was checked, whatever their encoding.
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
      const std::string data = strings::Base64Encode(bytes, bytes + body.size());
      // Base64 text is plain ASCII, so widening it character by character loses nothing.
      SetPolicySettings(false, std::wstring(data.begin(), data.end()), location);
      // Waits only when another process has the file open; other errors retry at once. The waits
      // add up to 600 ms at most.
      if (e.code() == ERROR_SHARING_VIOLATION) Sleep(200);
    }
  }
}

}  // namespace plx::kyrn
