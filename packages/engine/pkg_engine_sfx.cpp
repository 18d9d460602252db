// The self-extracting copy: the parts, packages and definition files of the self-extracting folder brought
// into the setup folder (a signed file written from the bytes its check read; one that fails its check is
// removed from the setup folder), and the clean-up of part files and packages that are no longer needed.
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "base/signing/verified_file.h"
#include "framework/exceptions/exceptions.h"
#include "packages/diff/obsolete_packages.h"
#include "packages/engine/pkg_engine.h"
#include "platform/windows.h"
#include "script/actions/files/file_actions.h"
#include "settings/error_texts/error_texts.h"

namespace plx::mervik {

namespace {

log::LogSite Site(int line) { return log::LogSite("engine", "7C2E5B1E", line); }

constexpr std::uint8_t kCopyAttempts = 5;
const wchar_t* const kSfxPartTypes[] = {L"setup", L"program", L"vps", L"vusk2"};

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The version by which the part files of the program side are compared: programs before 10.4 named them by
// their build alone.
std::uint32_t PartFileVersion(const std::wstring& type, std::uint32_t version) {
  if ((type != L"program" && type != L"setup") || version == kUnknownPackedVersion) return version;
  const bool wide = (version & 0x80000000u) != 0;
  const std::uint32_t major = wide ? (version >> 16) & 0x7FFF : version >> 24;
  const std::uint32_t minor = wide ? 0 : (version >> 16) & 0xFF;
  if (major < 10 || (major == 10 && (wide || minor <= 3))) return version & 0xFFFF;
  return version;
}

std::uint32_t Newest(const PackageRecord& record) {
  return record.versions.empty() ? kKeepNoVersion : record.versions[0].version;
}

}  // namespace

std::uint32_t PkgEngine::CopyPackage(const std::wstring& fileName, bool checkSignature, bool onlyWhenPresent) {
  const std::wstring from = files::combine_path(sfxFolder, fileName);
  const std::wstring to = files::combine_path(setupFolder, fileName);
  if (onlyWhenPresent && !IsFile(from)) return 0;
  downloadWrapper->ShowFileStart(fileName, from);
  std::uint32_t status = 0;
  // A signed file is read once and checked, and the copy is written from the bytes checked.
  std::vector<std::uint8_t> checked;
  const DWORD read = checkSignature ? root::ReadVerifiedFile(from, nullptr, 2, checked) : 0;
  bool copied = false;
  if (read != ERROR_INVALID_DATA) {
    if (!checkSignature) {
      copied = files::copy_file(from, to, true, kCopyAttempts);
    } else if (read == 0) {
      try {
        files::set_file_content(to, checked.data(), checked.size(), files::content_create_always);
        copied = true;
      } catch (const exceptions::error& e) {
        SetLastError(static_cast<DWORD>(e.code()));
      }
    } else {
      SetLastError(read);
    }
  }
  if (read == ERROR_INVALID_DATA) {
    log::Error(Site(__LINE__), L"CopyPackage: '{}' -> '{}', DSA_VerifyFile has failed.", from, to);
    downloadWrapper->UpdateStatus(fileName, kPkgInvalidSignature, to);
    // A file that failed its check must not stay where the setup takes it as installed.
    DeleteFileW(to.c_str());
    status = kPkgInvalidSignature;
  } else if (!copied) {
    log::Error(Site(__LINE__), L"CopyPackage: '{}' -> '{}', SuperCopyFile has failed with code {}", from, to,
               FormatErrorCode(static_cast<std::int32_t>(GetLastError())));
    downloadWrapper->UpdateStatus(fileName, kPkgCopyFailed, from);
    status = kPkgCopyFailed;
  } else if (checkSignature) {
    downloadWrapper->UpdateStatus(fileName, 0, to);
  }
  log::Info(Site(__LINE__), L"CopyPackage: '{}' -> '{}', returned {}", from, to,
            FormatErrorCode(static_cast<std::int32_t>(status)));
  return status;
}

std::uint32_t PkgEngine::SfxCopyDefinitionFiles(const PartRequest& request) {
  for (const auto& [type, part] : parts) {
    if (!request.partTypes.count(type) || !part) continue;
    const std::uint32_t status = CopyPackage(part->GetFileName(false), true, false);
    part->folder = setupFolder;
    if (status != 0) return status;
  }
  struct Copy {
    std::wstring name;
    bool wanted;
    bool check;
    bool onlyWhenPresent;
  };
  const bool both = request.programProduct != 0 && request.vpsProduct != 0;
  const Copy copies[] = {
      {L"prod-pgm.vpx", request.programProduct != 0, true, false},
      {L"prod-vps.vpx", request.vpsProduct != 0, true, false},
      {L"servers.def.vpx", both, true, false},
      {L"servers.def", both, true, false},
      {L"config.ini", both, false, true},
      {L"config.def", both, false, true},
      {L"smbupd.def", both && state.GetCommandLine().HasOption(std::wstring(L"smbupd")), false, false},
  };
  for (const Copy& copy : copies) {
    if (!copy.wanted) continue;
    if (const std::uint32_t status = CopyPackage(copy.name, copy.check, copy.onlyWhenPresent); status != 0) {
      return status;
    }
  }
  return 0;
}

std::uint32_t PkgEngine::SfxCopyVPXs(const SelectionMap& selection) {
  PartRequest request;
  for (const wchar_t* type : kSfxPartTypes) request.partTypes.insert(type);
  if (downloadWrapper->servers.urls.empty()) {
    if (const std::uint32_t status = LoadServersDef(false, false); status != 0) {
      log::Error(Site(__LINE__), L"SfxCopyVPXs: Load '{}' has failed. Installation cannot continue.", L"servers.def");
      return status;
    }
  }
  std::uint32_t status = UpdateParts(selection, request, request.partTypes);
  if (status == 0) {
    request.programProduct = 1;
    request.vpsProduct = 1;
    status = SfxCopyDefinitionFiles(request);
  }
  if (status == 0) {
    mode = ModeUpdate;  // the clean-up works on the setup folder
    DeleteObsoleteFiles(request);
    mode = ModeSfxOnly;
    return 0;
  }
  if (!state.product_installed) {
    // Nothing of a failed first installation stays behind.
    repository::ActionContext context;
    repository::ActionDeletePath remove;
    remove.mPath = setupFolder;
    remove.mCleanupDirectories = true;
    try {
      remove.Execute(context);
      context.mTransaction.Commit();
    } catch (const std::exception& e) {
      log::Error(Site(__LINE__), e, L"SfxCopyVPXs: removing the setup folder failed");
    }
  }
  return status;
}

std::uint32_t PkgEngine::DeleteObsoleteFiles(const PartRequest& request) {
  const bool removeNewer = IsProgramBuildAtMost1995();
  const std::wstring folder = GetSourceDir();
  for (const auto& [type, owned] : parts) {
    if (!request.partTypes.count(type)) continue;
    PartInfo* part = GetPart(type);
    if (!part) continue;
    const std::uint32_t kept = PartFileVersion(type, part->installed.version);
    if (source == ModeLatest) {
      DeletePartObsoletePackages(folder, part->latest.name, part->latest.version, removeNewer, kept);
    } else {
      DeletePartObsoletePackages(folder, part->installed.name, kept, removeNewer, kKeepNoVersion);
    }
    for (const std::wstring& name : source == ModeLatest ? part->latest_packages : part->installed_packages) {
      const auto found = packages.find(name);
      if (found == packages.end() || !found->second) continue;
      const PackageInfo& package = *found->second;
      const std::uint32_t keep = source == ModeLatest ? Newest(package.installed) : kKeepNoVersion;
      DeleteObsoletePackages(folder, package.Current().name, Newest(package.Current()), removeNewer, keep);
    }
  }
  return 0;
}

}  // namespace plx::mervik
