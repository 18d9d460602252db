// The installer of an accepted URL offer: downloaded over https into the setup folder, which the user may
// be able to write in a self-extracting start; so it is opened once denying writers and deleters, its
// signature is checked on that open file and it is started while the file is held, so that what starts is
// what was checked.
#include <cstdint>
#include <memory>
#include <string>

#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/generic_file/generic_file.h"
#include "base/log/front_end.h"
#include "base/signing/signature_check.h"
#include "engine/gui/gui_globals.h"
#include "engine/gui/offers/setup_gui_offers.h"
#include "engine/gui/setup_gui_bridge.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "platform/base/wide.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"
#include "system/processes/launch/process_runners.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("offers", "7C93B2E5", __LINE__);

constexpr DWORD kSignatureMode = 2;
constexpr DWORD kCancelled = ERROR_CANCELLED;  // 1223
constexpr UINT kCaption = 11006;
constexpr UINT kInstalling = 11007;
constexpr UINT kDownloadFailed = 11008;
constexpr UINT kInstallFailed = 11009;
// The maker's product-specific failure texts, by the offer's product id 0 to 3.
constexpr UINT kProductFailedFirst = 11010;
constexpr std::int32_t kProductIds = 4;

// "pxTempInstaller_<whole hours since 1970>.exe" in `folder`.
std::wstring InstallerPath(const std::wstring& folder) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;  // 1970-01-01 in 100 ns ticks since 1601
  const std::uint64_t hours = ticks > kUnixEpoch ? (ticks - kUnixEpoch) / 36000000000ull : 0;
  return files::combine_path(folder, L"pxTempInstaller_" + std::to_wstring(hours) + L".exe");
}

UINT FailureText(std::int32_t product_id) {
  return product_id >= 0 && product_id < kProductIds ? kProductFailedFirst + static_cast<UINT>(product_id)
                                                      : kInstallFailed;
}

bool IsHttps(const std::wstring& url) {
  constexpr std::wstring_view kScheme = L"https://";
  return url.size() > kScheme.size() && platform::iequals(std::wstring_view(url).substr(0, kScheme.size()), kScheme);
}

// Checks and starts the downloaded installer; nothing is started unless its signature checks on the held file.
bool CheckAndStart(offering::RemoteOffer& offer, ProgressCallback* progress, bool& verified) {
  root::CGenericFile file;
  const DWORD opened = root::OpenForSignatureCheck(file, offer.installer_path.c_str());
  verified = opened == ERROR_SUCCESS && root::DSA_FileVerifyWithSigCompare(nullptr, nullptr, &file,
                                                                           kSignatureMode | 0x1000, nullptr, nullptr,
                                                                           nullptr);
  if (!verified) {
    log::Warning(kSite, L"The offered installer '{}' does not carry a valid signature (open {}); it is not started.",
                 offer.installer_path, opened);
    return false;
  }
  if (progress) {
    progress->SetIndeterminate(true, 0);
    progress->SetDescriptionById(kInstalling);
    progress->EnableCancel(false);
  }
  DWORD code = 0;
  offer.install_tried = systools::RunProcessAndWait(offer.installer_path, offer.installer_arguments, &code);
  offer.install_return = static_cast<std::int32_t>(code);
  if (progress) progress->SetIndeterminate(false, 0);
  log::Info(kSite, L"The offered installer '{}' {} with {}.", offer.installer_path,
            offer.install_tried ? L"ended" : L"did not start", code);
  return offer.install_tried && code == 0;
}

}  // namespace

bool RunUrlOfferInstaller(bool* failed) {
  if (failed) *failed = false;
  LocalStorage* storage = SharedSetupData();
  const std::shared_ptr<offering::RemoteOffer> offer =
      storage && storage->offer_manager ? storage->offer_manager->remote_offer() : nullptr;
  if (!offer || !offer->offered || offer->offer_result <= 0) return false;
  if (!IsHttps(offer->url)) {
    log::Warning(kSite, L"The offered installer's address '{}' is not an https address; it is not downloaded.",
                 offer->url);
    return false;
  }
  ProgressCallback* progress = storage->progress;
  if (progress) {
    progress->ShowProgress(true);
    progress->EnableCancel(true);
  }
  offer->installer_path = InstallerPath(storage->GetSetupFolder());
  DeleteFileW(offer->installer_path.c_str());
  const files::delete_file_guard remove(offer->installer_path);

  bool installed = false;
  const unsigned long downloaded = storage->DownloadFile(offer->url.c_str(), offer->installer_path.c_str());
  if (downloaded == ERROR_SUCCESS) {
    bool verified = false;
    installed = CheckAndStart(*offer, progress, verified);
    if (verified && !installed) SetupGuiMessageBoxById(FailureText(offer->product_id), kCaption, MB_ICONERROR, 0, 0);
    if (failed) *failed = !installed;
  } else if (downloaded != kCancelled) {
    log::Warning(kSite, L"The offered installer '{}' could not be downloaded: {}.", offer->url, downloaded);
    SetupGuiMessageBoxById(kDownloadFailed, kCaption, MB_ICONERROR, 0, 0);
  }
  return installed;
}

}  // namespace plx::mervik
