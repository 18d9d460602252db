#include <vector>

#include "base/log/front_end.h"
#include "base/signing/signature_check.h"
#include "framework/exceptions/exceptions.h"
#include "platform/crypto/crypto_stores.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/base/wide.h"
#include "script/actions/network/network_actions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "2E9C57A1", line); }

constexpr DWORD kLargestCertificateFile = 16384;

// Reads the whole file, at most the limit and one byte more; 0 or the Windows error (223 when too large).
DWORD ReadSmallFile(const std::wstring& path, std::vector<BYTE>& bytes) {
  const HANDLE file =
      CreateFileW(path.c_str(), FILE_READ_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  bytes.assign(kLargestCertificateFile + 1, 0);
  DWORD total = 0, got = 0;
  DWORD code = 0;
  // The size is what arrives, not what the file says it has.
  while (total < bytes.size()) {
    if (!ReadFile(file, bytes.data() + total, static_cast<DWORD>(bytes.size()) - total, &got, nullptr)) {
      code = GetLastError();
      break;
    }
    if (got == 0) break;
    total += got;
  }
  CloseHandle(file);
  if (code != 0) return code;
  if (total > kLargestCertificateFile) return ERROR_FILE_TOO_LARGE;
  bytes.resize(total);
  return 0;
}

}  // namespace

void ActionInstallCertificate::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "path", mPath);
  action_xml::ChildText(element, "store", mStore);
}

void ActionInstallCertificate::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "path", mPath);
  action_xml::AppendChild(element, "store", mStore);
  SaveCommon(element);
}

std::int32_t ActionInstallCertificate::Execute(ActionContext& context) {
  const std::wstring path = context.mSymbols.ExpandPath(mPath);
  // Read once; the bytes verified are the bytes added.
  std::vector<BYTE> bytes;
  if (const DWORD code = ReadSmallFile(path, bytes); code != 0) {
    log::Error(Site(__LINE__), L"The certificate file '{}' cannot be read (code {})!", path, code);
    return static_cast<std::int32_t>(code);
  }
  if (bytes.empty() || !root::DSA_MemoryVerify(bytes.data(), static_cast<DWORD>(bytes.size()), 2)) {
    log::Error(Site(__LINE__), L"The DSA verification of file '{}' failed!", path);
    return 1;
  }
  const HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING, 0,
                                         CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_DEFER_CLOSE_UNTIL_LAST_FREE_FLAG,
                                         mStore.c_str());
  if (!store) return static_cast<std::int32_t>(GetLastError());
  PCCERT_CONTEXT added = nullptr;
  const BOOL ok = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, bytes.data(),
                                                   static_cast<DWORD>(bytes.size()), CERT_STORE_ADD_USE_EXISTING, &added);
  const DWORD code = ok ? 0 : GetLastError();
  if (added) CertFreeCertificateContext(added);
  CertCloseStore(store, 0);
  return static_cast<std::int32_t>(code);
}

bool ActionInstallCertificate::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionInstallCertificate*>(other.get());
  return that && platform::iequals(that->mPath, mPath) && platform::iequals(that->mStore, mStore);
}

}  // namespace plx::repository
