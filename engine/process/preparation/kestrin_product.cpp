// Removal of the acquired company's antivirus before a business edition (see MervikProcess).
#include "engine/process/preparation/kestrin_product.h"

#include <string>
#include <utility>

#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "engine/process/mervik_process.h"
#include "platform/windows.h"
#include "system/processes/launch/process_launcher.h"
#include "system/registry/registry_logging.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "9A2C5E71", __LINE__);

constexpr DWORD kStillActive = 259;
constexpr DWORD kPollPeriodMs = 10000;
constexpr int kMaxPolls = 10;

std::function<void(int)>& PollHook() {
  static std::function<void(int)> hook;
  return hook;
}

bool ReadRootPath(std::wstring& root) {
  return GetValueImpl(HKEY_LOCAL_MACHINE, kKestrinKey, kKestrinRootValue, root, KEY_WOW64_64KEY);
}

}  // namespace

void SetKestrinPollHook(std::function<void(int poll)> hook) { PollHook() = std::move(hook); }

bool MervikProcess::RemoveKestrinProduct() {
  std::wstring root;
  if (!ReadRootPath(root) || root.empty()) return true;
  log::Info(kSite, "Kestrin antivirus is detected");
  const std::wstring uninstaller = files::combine_path(root, L"tbq\\bin\\delrxw5.exe");
  if (!files::file_exists(uninstaller)) {
    log::Info(kSite, "Kestrin uninstallation file (delrxw5.exe) not exists.");
    return false;
  }
  if (systools::RunProcessAndWait(L"\"" + uninstaller + L"\" /nonoise", false, 0) != kStillActive) {
    log::Error(kSite, "Kestrin uninstallation has failed.");
    return false;
  }
  log::Info(kSite, "Kestrin uninstallation is running.");
  for (int poll = 0; poll < kMaxPolls && ReadRootPath(root); ++poll) {
    log::Info(kSite, "Kestrin uninstallation is running - step: {}", poll);
    Sleep(kPollPeriodMs);
    if (PollHook()) PollHook()(poll);
  }
  if (ReadRootPath(root)) {
    log::Warning(kSite, "Kestrin uninstallation is not finished.");
    return false;
  }
  log::Info(kSite, "Kestrin uninstallation is finished.");
  return true;
}

}  // namespace plx::mervik
