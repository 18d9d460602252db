/*
 * Decides whether signed input is accepted, by two routes: JWS text is verified against root
 * certificates, while files and memory blocks go through the embedded signature check. For JWS
 * text the roots are gathered anew on each call, starting from the built-in pair, which a
 * config.def that passes the same embedded check may replace. The roots are then tried in order
 * until one yields the payload. A failed check leaves as a KyrnError, so a normal return is the
 * caller's sign of success.
 */
#include "remote/kyrn/jws/branding_data_verifier.h"

#include <exception>
#include <vector>

#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "base/ini/ini_file.h"
#include "base/signing/signature_check.h"
#include "base/signing/verified_file.h"
#include "framework/settings/src/property/settings.h"
#include "remote/kyrn/jws/builtin_roots.h"
#include "remote/kyrn/jws/jws_verify.h"
#include "remote/kyrn/jws/openssl_objects.h"
#include "remote/kyrn/registry/kyrn_error.h"
#include "remote/kyrn/registry/object_instances.h"
#include "settings/store_paths/store_paths.h"

namespace plx::kyrn {

namespace {

constexpr DWORD k_signed_file_check = 0x12;

}  // namespace

BrandingDataVerifierImpl::BrandingDataVerifierImpl(IObjectInstances& instances)
    : ObjectBase(instances, "kyrn_vfr", "3A3CEB66") {}

// The early returns hand back the built-in pair unchanged: file absent, unreadable, without a
// valid signature, not loadable as ini, or lacking a Common section. Index 0 must stay the primary
// root, since VerifyJws tries the entries in this order.
std::vector<BrandingDataVerifierImpl::Root> BrandingDataVerifierImpl::RootCertificates() const {
  std::vector<Root> roots{{"KEY_QND_ROOT_CERTIFICATE", BuiltInPrimaryRootCertificate()},
                          {"KEY_QND_LEGACY_ROOT_CERTIFICATE", BuiltInLegacyRootCertificate()}};
  const std::wstring path = Instances().GetSettings().GetStorePaths().ConfigDefPath();
  // Read once, checked, and parsed from the bytes checked.
  std::vector<std::uint8_t> bytes;
  const DWORD read = root::ReadFileForSignatureCheck(path, bytes);
  // A missing file is an ordinary case and ends without a warning; other read errors share the
  // warning below with a bad signature.
  if (read == ERROR_FILE_NOT_FOUND || read == ERROR_PATH_NOT_FOUND) return roots;
  if (read != 0 || !root::DSA_MemoryVerify(bytes.data(), static_cast<DWORD>(bytes.size()), k_signed_file_check)) {
    Log(log::warning, __LINE__, "config.def carries no valid signature: its root certificates are not used");
    return roots;
  }
  ini::ini_file document;
  if (!document.load_from_buffer(bytes)) return roots;
  const ini::ini_section* common = document.find_section_or_null(L"Common");
  if (!common) return roots;
  roots[0].certificate = common->get_string(L"QndRootCertificate", roots[0].certificate);
  roots[1].certificate = common->get_string(L"QndLegacyRootCertificate", roots[1].certificate);
  return roots;
}

json_utils::JvHolder BrandingDataVerifierImpl::VerifyJws(const std::string& text) {
  for (const Root& root : RootCertificates()) {
    // A root with empty text is passed over; if both are empty, the loop falls through to the
    // final throw.
    if (root.certificate.empty()) continue;
    if (LogEnabled(log::info)) {
      const std::string line = log::FormatMessage("Attempting JWS verification using certificate: {}", root.name);
      Logger()->Log(log::info, log::LogSite("debug_supp", "3A3CEB66", __LINE__), line.data(), line.size());
    }
    // The PEM conversion is inside the try too, so an unusable certificate text costs only its own
    // turn and the next root still gets its chance.
    try {
      const std::string pem = jwsutils::DerBase64ToPem(strings::ToUtf8(root.certificate));
      return json_utils::JvHolder(jwsutils::DecodeAndVerify(text, pem, Logger()));
    } catch (const std::exception& e) {
      Log(log::warning, __LINE__, "JWS verification failed using {}: {}", root.name, std::string(e.what()));
    }
  }
  throw exceptions::KyrnError(-1, "JWS verification failed using all available root certificates.");
}

void BrandingDataVerifierImpl::VerifyFile(const std::wstring& path) {
  if (!root::DSA_FileVerify(path.c_str(), k_signed_file_check, nullptr)) {
    throw exceptions::KyrnError(323, "Signature Verification Failed");
  }
}

// The check takes a 32-bit size, so larger blocks are refused before the cast: 0x100000010 would
// shrink to 0x10 and only 16 bytes would be judged.
void BrandingDataVerifierImpl::VerifyData(const void* data, std::size_t size) {
  // The memory-block form of the check (0x1000 is added by it).
  if (!data || size > 0xFFFFFFFFu ||
      !root::DSA_MemoryVerify(data, static_cast<DWORD>(size), k_signed_file_check)) {
    throw exceptions::KyrnError(323, "Signature Verification Failed");
  }
}

}  // namespace plx::kyrn
