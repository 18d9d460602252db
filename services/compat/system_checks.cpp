/*
 * Probes the machine, one condition per checker class, and turns a bad result into an issue
 * record. Each Check clears its flag, probes, and then either reports no issue or fills in
 * severity and setup texts before reporting one. The checker objects live on between runs, so a
 * record can still hold the texts of an earlier run; only the flag tells whether they count. The
 * two factories at the end fix the order in which a run visits the checkers.
 */
#include "services/compat/system_checks.h"

#include <memory>
#include <string>

#include "base/environment/os_version.h"
#include "base/files/directories/directories.h"
#include "base/files/folders/folders.h"
#include "base/log/front_end.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "script/command_line/command_line.h"
#include "services/compat/setup_texts.h"
#include "settings/error_texts/error_texts.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"

namespace plx::compat {

namespace {

const log::LogSite kSite("cmpch", "3D94B7E0", __LINE__);

// A service or driver that must exist and run; a stopped or missing one is an issue of severity 2.
class CheckerRunningService : public CompIssueChecker {
 public:
  CheckerRunningService(std::int32_t id, const wchar_t* code, const wchar_t* service, const char* what,
                        std::uint32_t title, std::uint32_t hint, bool windows7_only)
      : CompIssueChecker(id, code), service_(service), what_(what), title_(title), hint_(hint),
        windows7_only_(windows7_only) {}

  int Check(LocalStorage&, bool* out) override {
    // Cleared first because the object is reused: if something below throws, the flag of an
    // earlier run must not survive.
    has_issue_ = false;
    // With the restriction set, an older system passes without the service being queried at all.
    // In the Intro list this applies to BFE but not to FltMgr.
    if (windows7_only_ && !environment::os_version::is_windows7_or_later(0)) return Report(false, out);
    bool exists = false;
    bool running = false;
    try {
      exists = systools::ServiceExists(service_);
      // The running state is asked only of a service that exists, so a missing one takes the
      // warning path below and not the exception path.
      running = exists && systools::IsServiceRunning(service_);
    } catch (const std::exception& error) {
      // A service whose state cannot be read says nothing about the machine: the other checks still run.
      log::Error(kSite, "{} - Cannot query {} '{}': {}", issue_.code, what_, service_, error.what());
      return Report(false, out);
    }
    if (exists && running) return Report(false, out);
    log::Warning(kSite, "{} - {} '{}' is not {}", issue_.code, what_, service_, exists ? "running" : "installed");
    issue_.title = GetSetupString(title_);
    issue_.hint = GetSetupString(hint_);
    issue_.severity = 2;
    return Report(true, out);
  }

 private:
  std::wstring service_;
  const char* what_;
  std::uint32_t title_, hint_;
  bool windows7_only_;
};

// Raises a blocking issue (severity 3) for a consumer edition on a server system, unless the
// command line carries "ssch". The command line is parsed only when the first two conditions hold.
class CheckerServerOs : public CompIssueChecker {
 public:
  CheckerServerOs() : CompIssueChecker(5, L"CI_SOS") {}
  int Check(LocalStorage& storage, bool* out) override {
    has_issue_ = false;
    if (!storage.IsConsumerEdition() || !environment::os_version::is_server()) return Report(false, out);
    mervik::CommandLine command_line;
    command_line.Parse(GetCommandLineW(), true);
    if (command_line.HasOption(L"ssch")) return Report(false, out);
    log::Warning(kSite, "{} - Installing edition {}", issue_.code, storage.edition);
    issue_.title = GetSetupString(1214);
    issue_.hint = GetSetupString(1215);
    issue_.severity = 3;
    return Report(true, out);
  }
};

// Tests write access by creating a probe key and removing it again. Only a failed creation is an
// issue; a failed removal is just logged, since access has been shown by then.
class CheckerSvcKey : public CompIssueChecker {
 public:
  CheckerSvcKey() : CompIssueChecker(6, L"CI_SKR") {}
  int Check(LocalStorage&, bool* out) override {
    has_issue_ = false;
    if (!registry::create_key(HKEY_LOCAL_MACHINE, kProbeKey)) {
      // Read straight after the failing call, before another API call can overwrite the thread's
      // last error.
      const auto code = static_cast<std::int32_t>(GetLastError());
      log::Error(kSite, L"{} - Cannot create probe key, code: {}", issue_.code, FormatErrorCode(code));
      issue_.title = GetSetupString(1216);
      issue_.hint = GetSetupString(1217);
      issue_.severity = 2;
      return Report(true, out);
    }
    if (!registry::delete_key_tree(HKEY_LOCAL_MACHINE, kProbeKey)) {
      const auto code = static_cast<std::int32_t>(GetLastError());
      log::Warning(kSite, L"Cannot delete probe key, code: {}", FormatErrorCode(code));
    }
    return Report(false, out);
  }
};

// The nearest existing directory of the folder ("" for the current directory's volume): the folder with a
// backslash, then cut before its last backslash (or slash) until what is left exists.
std::wstring NearestExistingDirectory(std::wstring path) {
  if (path.empty()) return path;
  if (path.back() != L'\\') path += L'\\';
  while (!path.empty() && !files::directory_exists(path)) {
    path.pop_back();
    std::size_t cut = path.rfind(L'\\');
    if (cut == std::wstring::npos) cut = path.rfind(L'/');
    path = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
  }
  return path;
}

class CheckerDiskSpace : public CompIssueChecker {
 public:
  CheckerDiskSpace() : CompIssueChecker(2, L"CI_LDS") {}
  int Check(LocalStorage& storage, bool* out) override {
    has_issue_ = false;
    const std::wstring path = NearestExistingDirectory(storage.program_folder);
    ULARGE_INTEGER free_bytes{};
    // A null path makes Windows report on the disk of the current directory. The first output is
    // the space available to the calling user, which quotas can make smaller than the disk's free
    // space.
    if (!GetDiskFreeSpaceExW(path.empty() ? nullptr : path.c_str(), &free_bytes, nullptr, nullptr)) {
      const DWORD code = GetLastError();
      log::Error(kSite, L"Cannot get free space for '{}', code: {}", path,
                 FormatErrorCode(static_cast<std::int32_t>(code)));
      // A failed query is not an issue: the flag stays false and the error code goes back to the
      // caller.
      Report(false, out);
      return static_cast<int>(code);
    }
    if (free_bytes.QuadPart >= kRequiredFreeBytes) return Report(false, out);
    log::Warning(kSite, L"{} - Not enough space for '{}' (space available {})", issue_.code, path,
                 free_bytes.QuadPart);
    issue_.title = FormatSetupText(GetSetupString(1210), {L""});
    // The shift by 20 turns bytes into whole megabytes, rounded down: one byte below the
    // requirement shows as 2047 against 2048.
    issue_.details = FormatSetupText(GetSetupString(1231), {std::to_wstring(free_bytes.QuadPart >> 20),
                                                           std::to_wstring(kRequiredFreeBytes >> 20)});
    issue_.severity = 2;
    return Report(true, out);
  }
};

class CheckerCaseSensitive : public CompIssueChecker {
 public:
  CheckerCaseSensitive() : CompIssueChecker(7, L"CI_CAC") {}
  int Check(LocalStorage& storage, bool* out) override {
    has_issue_ = false;
    const std::wstring* folder = nullptr;
    std::uint32_t hint = 0;
    // The program folder goes first and one issue is raised at most: if both folders are
    // case-sensitive, only this one is named. Both branches set the id, because an earlier run may
    // have left the other value in the record.
    if (files::is_case_sensitive_path(storage.program_folder)) {
      issue_.id = 7;
      folder = &storage.program_folder;
      hint = 1224;
    } else if (files::is_case_sensitive_path(storage.data_folder)) {
      issue_.id = 8;
      folder = &storage.data_folder;
      hint = 1225;
    } else {
      return Report(false, out);
    }
    issue_.title = GetSetupString(1222);
    issue_.details = FormatSetupText(GetSetupString(1223), {*folder});
    issue_.hint = GetSetupString(hint);
    issue_.severity = 2;
    return Report(true, out);
  }
};

}  // namespace

// List order is run order, and it also decides the order of issues with equal severity. Every call
// builds new objects, so two checkers never share flags or records.
CompCheckerList MakeIntroCheckers() {
  return {std::make_shared<CheckerRunningService>(1, L"CI_BFE", L"BFE", "Service", 1212, 1213, true),
          std::make_shared<CheckerServerOs>(), std::make_shared<CheckerSvcKey>(),
          std::make_shared<CheckerRunningService>(3, L"CI_FMD", L"FltMgr", "Driver", 1218, 1219, false)};
}

CompCheckerList MakeInstallCheckers() {
  return {std::make_shared<CheckerDiskSpace>(), std::make_shared<CheckerCaseSensitive>()};
}

}  // namespace plx::compat
