// The services of the setup data store: the edition and Windows tests, the text copy, the signature check
// of a file and the download with progress (see local_storage.h).
#include <mutex>
#include <utility>
#include <string>

#include "base/environment/os_version.h"
#include "base/files/paths/path_names.h"
#include "base/signing/signature_check.h"
#include "engine/progress/progress_callback.h"
#include "net/http/transfer/curl_http.h"
#include "offers/local_storage.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace {

// The check of the engine's own package files.
constexpr DWORD kSignatureMode = 2;
// String 10030 of the setup strings.
constexpr std::wstring_view kDownloadingFile = L"Downloading file: %s";
// What DownloadFile answers for a target it cannot create, whatever the reason.
constexpr unsigned long kTargetNotCreated = 32;
// The layer's code of an HTTP error status (its base and libcurl's CURLE_HTTP_RETURNED_ERROR): the layer
// itself answers 0 for any status, and a 404 page is no downloaded file.
constexpr unsigned long kHttpErrorStatus = 11200 + 22;

// Writes what the transfer brings into the store's file and shows it on the hub's secondary channel.
class ProgressFileStream final : public plx::http::IOutputStream {
 public:
  ProgressFileStream(HANDLE file, plx::mervik::ProgressCallback* hub, std::wstring description)
      : file_(file), hub_(hub), description_(std::move(description)) {}

  std::uint32_t Size() override { return written_; }
  bool Start(std::uint32_t expected) override {
    expected_ = expected;
    return false;
  }
  bool Write(const void* data, std::uint32_t count) override {
    DWORD done = 0;
    if (!WriteFile(file_, data, count, &done, nullptr) || done != count) {
      error_ = done != count && GetLastError() == ERROR_SUCCESS ? ERROR_WRITE_FAULT : GetLastError();
      return false;
    }
    written_ += count;
    return OnProgress(written_, expected_);
  }
  bool OnProgress(std::uint32_t done, std::uint32_t expected) override {
    if (hub_) {
      hub_->SetRange1(expected, 0);
      hub_->SetPosition1(done, 0);
      hub_->SetDescription(description_.c_str());
    }
    return false;  // never stops the transfer
  }
  std::uint32_t WriteError() const override { return error_; }

 private:
  HANDLE file_;
  plx::mervik::ProgressCallback* hub_;
  std::wstring description_;
  std::uint32_t expected_ = 0;
  std::uint32_t written_ = 0;
  std::uint32_t error_ = 0;
};

void SwitchChannel(plx::mervik::ProgressCallback* hub, std::uint8_t channel) {
  if (!hub) return;
  const std::lock_guard<std::recursive_mutex> guard(hub->Lock());
  hub->SetReportedChannel(channel);
}

}  // namespace

bool LocalStorage::IsWelcomePageEdition() const {
  return edition == 1 || edition == 2 || edition == 3 || edition == 12 || edition == 15 || edition == 16 ||
         edition == 19 || (edition >= 21 && edition <= 33);
}

void LocalStorage::CopyText(std::wstring* target, const wchar_t* text) const {
  if (target && text) *target = text;
}

std::int32_t LocalStorage::VerifyFileSignature(const wchar_t* path) const {
  if (plx::root::DSA_FileVerifyWithSigCompare(path, nullptr, nullptr, kSignatureMode, nullptr, nullptr, nullptr)) {
    return 0;
  }
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? static_cast<std::int32_t>(error) : static_cast<std::int32_t>(ERROR_INVALID_DATA);
}

unsigned long LocalStorage::DownloadFile(const wchar_t* url, const wchar_t* target) {
  if (!url || !target) return ERROR_INVALID_PARAMETER;
  const HANDLE file = CreateFileW(target, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) return kTargetNotCreated;
  std::wstring description(kDownloadingFile);
  description.replace(description.find(L"%s"), 2, plx::files::get_file_name(target));
  SwitchChannel(progress, 1);
  std::uint32_t result = 0;
  {
    ProgressFileStream stream(file, progress, description);
    plx::http::Http http;
    std::uint32_t status = 0;
    result = http.Get(plx::platform::to_utf8(url), &stream, &status);
    if (result == 0 && (status < 200 || status >= 300)) result = kHttpErrorStatus;
  }
  SwitchChannel(progress, 0);
  CloseHandle(file);
  return result;
}

bool LocalStorage::IsWindows8OrLater() const { return plx::environment::os_version::is_windows8_or_later(); }
