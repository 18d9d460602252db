// The package update: every selected package of the requested parts brought to its latest version by the
// cheapest road (nothing, a chain of diffs applied in memory, a cross diff, or the full package), and the
// part marked installed afterwards. Only files that matched their record's signature enter the USN cache.
#include <string>
#include <utility>
#include <vector>

#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "base/signing/signature_check.h"
#include "base/signing/verified_file.h"
#include "base/usn/usn_cache.h"
#include "framework/strings/hex.h"
#include "packages/diff/pkg_diff.h"
#include "packages/engine/cross_diff.h"
#include "packages/engine/pkg_engine.h"
#include "packages/formats/package_file.h"
#include "packages/formats/packed_file.h"
#include "packages/sfx/sfx_reader.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "settings/error_texts/error_texts.h"

namespace plx::mervik {

namespace {

log::LogSite Site(int line) { return log::LogSite("engine", "7C2E5B1D", line); }

constexpr std::uint32_t kInvalidParameter = ERROR_INVALID_PARAMETER;  // 87
constexpr std::uint32_t kBadArguments = 160;                          // ERROR_BAD_ARGUMENTS
constexpr std::uint32_t kNoVersions = ERROR_INVALID_DATA;             // 13
constexpr std::uint32_t kMoveFailed = ERROR_ACCESS_DENIED;            // 5
constexpr std::uint32_t kExtractFromStub = 0x100;
constexpr std::uint16_t kMoveAttempts = 5;

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Verifies(const std::wstring& path, const Signature64& signature) {
  return root::DSA_FileVerifyWithSigCompare(path.c_str(), signature.data(), nullptr, 2, nullptr, nullptr, nullptr);
}

bool IsProgramSide(const std::wstring& type) { return platform::iequals(type, L"program") || platform::iequals(type, L"setup"); }

std::wstring DiffFileName(const std::wstring& name, std::uint32_t from, std::uint32_t to) {
  wchar_t versions[32];
  swprintf(versions, 32, L"-%x-%x.vpx", from, to);
  std::wstring file = name + versions;
  for (wchar_t& c : file) c = static_cast<wchar_t>(towlower(c));
  return file;
}

}  // namespace

std::uint32_t PkgEngine::UpdateParts(const SelectionMap& selection, const PartRequest& request,
                                     const std::set<std::wstring>& latestToInstalled) {
  std::vector<std::wstring> types;
  for (const auto& [type, part] : parts) {
    // Never a part whose servers' record was refused, whatever the operation.
    if (request.partTypes.count(type) && !part->refused) types.push_back(type);
  }
  for (const std::wstring& type : types) {
    const auto selected = selection.find(type);
    const std::uint32_t status = UpdatePartVPXs(type, selected == selection.end() ? nullptr : &selected->second,
                                                latestToInstalled.count(type) != 0);
    if (status != 0) return status;
  }
  return 0;
}

std::uint32_t PkgEngine::UpdatePartVPXs(const std::wstring& partType, const ObjectMap* selection,
                                        bool latestToInstalled) {
  PartInfo* part = GetPart(partType);
  std::uint32_t status = 0;
  if (IsBusinessEdition() && downloadWrapper->mirrors.urls.empty()) {
    status = LoadMirrorsDef();
    if (status == ERROR_NOT_FOUND) log::Info(Site(__LINE__), "LoadMirrorsDef: smbupd.def file was not found");
  }
  if (!part) {
    log::Debug(Site(__LINE__), L"UpdatePartVPXs: part '{}' does not exist.", partType);
    return status;
  }
  const std::wstring folder = GetSourceDir();
  return RunServerAttempts(
      partType, [](std::uint32_t) {},
      [&](bool fromMirror) -> std::uint32_t {
        bool forceFull = state.no_diffs;
        const downloader::Servers& servers = downloadWrapper->servers;
        const auto chosen = servers.chosen.find(servers.currentClass);
        if (!forceFull && chosen != servers.chosen.end() && chosen->second &&
            ini::read_string(files::combine_path(folder, L"servers.def"), L"servers", L"VersionType", L"") ==
                L"Internal") {
          // An internal build whose server changed since the last run must not diff against what came from another.
          const std::wstring key = servers.currentClass == L"vps"       ? L"LastVpsUrl"
                                   : servers.currentClass == L"program" ? L"LastPgmUrl"
                                                                        : L"";
          const std::wstring last =
              key.empty() ? L"" : ini::read_string(files::combine_path(folder, L"Stats.ini"), L"Urls", key, L"");
          forceFull = platform::iequals(partType, L"vusk2") || (!last.empty() && last != chosen->second->url);
        }
        const std::uint32_t result =
            UpdateVPXs(selection, part, IsProgramSide(partType), latestToInstalled, fromMirror, forceFull);
        if (result != 0) return result;
        if (latestToInstalled) {
          part->installed = part->latest;
          part->installed_packages = part->latest_packages;
          log::Info(Site(__LINE__), L"Latest2Installed: Part {} was set to be installed.", part->GetFileName(true));
        }
        if (callbacks) callbacks->PkgSetCurrentPartInfo(part->installed);
        return 0;
      });
}

std::uint32_t PkgEngine::UpdateVPXs(const ObjectMap* selection, PartInfo* part, bool useVersionSwitch,
                                    bool latestToInstalled, bool fromMirror, bool forceFull) {
  if (!part) return kInvalidParameter;
  part->installed_cursor = 0;
  part->latest_cursor = 0;
  const std::vector<std::wstring> names = source == ModeLatest ? part->latest_packages : part->installed_packages;
  std::uint32_t result = 0;
  for (const std::wstring& name : names) {
    const auto found = packages.find(name);
    if (found == packages.end() || !found->second) continue;
    if (selection && !selection->IsSelected(name)) continue;
    PackageInfo& package = *found->second;
    const std::uint32_t status = UpdateToFull(&package, part, useVersionSwitch, fromMirror, forceFull);
    if (callbacks && callbacks->PkgPackageProgress(name, 0)) {
      result = kPkgCancelled;
      break;
    }
    if (status != 0) {
      log::Error(Site(__LINE__), L"UpdateVPXs: package {} was not updated. Status: {}", package.Current().name,
                 FormatErrorCode(static_cast<std::int32_t>(status)));
      result = status;
    } else if (latestToInstalled) {
      package.installed = package.latest;
    }
  }
  if (mode == ModeSfxOnly) {
    for (const std::wstring& name : names) {
      const auto found = packages.find(name);
      if (found != packages.end() && found->second) found->second->folder = setupFolder;
    }
  }
  return result;
}

std::uint32_t PkgEngine::UpdateToFull(PackageInfo* package, PartInfo* part, bool useVersionSwitch, bool fromMirror,
                                      bool forceFull) {
  if (!package || !part) return kBadArguments;
  const PackageRecord& record = package->Current();
  const std::wstring fileName =
      MakePackageFileName(record.name, record.versions.empty() ? 0xFFFFFFFF : record.versions[0].version);
  const std::wstring target = files::combine_path(mode == ModeSfxOnly ? setupFolder : GetSourceDir(), fileName);

  try {
    if (!forceFull && IsProgramMajorBelow19(true) && part->latest.type == L"vps") CrossDiff(*this, *package);
    if (state.sfx_reader && mode == ModeSfxOnly && !IsFile(package->GetFileName()) &&
        state.sfx_reader->HasFile(fileName)) {
      state.sfx_reader->ExtractByName(GetSourceDir(), fileName, kExtractFromStub);
      log::Info(Site(__LINE__), L"UpdateToFull: package '{}' was successfully extracted from stub into '{}'.", fileName,
                GetSourceDir());
    }
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), std::string_view(e.what()));
  }
  UnpackPackageFile(package->GetFileName());

  usn::UsnCache* cache = callbacks ? callbacks->PkgGetUsnCache() : nullptr;
  bool switchWay = false;
  if (IsProgramMajorAtMost11(true) && (platform::iequals(part->latest.type, L"vps") || platform::iequals(part->latest.type, L"vusk2"))) {
    switchWay = package->SetDownloadBitsVps9();
  }
  if (!switchWay) package->SetDownloadBits(cache);
  if (record.versions.empty()) return kNoVersions;

  std::uint32_t status = 0;
  // Whether the target holds a file that matched the record's signature.
  bool verified = false;
  if (forceFull) {
    package->SetFullAsMarked();
    log::Warning(Site(__LINE__),
                 L"UpdateToFull: setting full vpx download because of /{} option or Internal build with changed url",
                 L"nodiffs");
  } else {
    std::uint64_t diffSize = 0;
    std::size_t marked = 0;
    for (std::size_t i = record.versions.size(); i-- > 1;) {
      const auto bit = package->download_bits.find(record.versions[i].version);
      if (bit != package->download_bits.end() && bit->second) {
        ++marked;
        diffSize += record.versions[i].size;
      }
    }
    if (marked == 0) {
      if (package->IsFullMarked()) {
        // Fetched below.
      } else if (mode == ModeSfxOnly) {
        const std::wstring present = package->GetFileName();
        if (!platform::iequals(present, target) && !files::move_file(present, target, true, kMoveAttempts)) {
          status = kMoveFailed;
          package->SetFullAsMarked();
        } else if (!Verifies(target, record.signature)) {
          package->SetFullAsMarked();
        } else {
          verified = true;
        }
      } else {
        verified = true;  // SetDownloadBits found the full package valid
      }
    } else if (diffSize < record.versions[0].size) {
      std::uint32_t from = 0;
      std::uint32_t to = 0;
      std::uint32_t size = 0;
      if (!package->GetNextDiff(&from, &to, &size)) {
        package->SetFullAsMarked();
      } else {
        PkgDiff storage;
        const std::wstring original = files::combine_path(GetSourceDir(), MakePackageFileName(record.name, from));
        // The chain starts from the bytes whose signature was checked, read once.
        std::vector<std::uint8_t> base;
        DWORD read = root::ReadVerifiedFile(original, nullptr, 2, base);
        if (read == 0) read = storage.Init(std::move(base));
        if (read != 0) {
          package->SetFullAsMarked();
          log::Error(Site(__LINE__),
                     L"UpdateToFull: reading the original full package '{}' for diffing has failed with error 0x{:08X}",
                     original, read);
        } else {
          std::uint32_t chainStatus = 0;
          while (package->GetNextDiff(&from, &to, &size)) {
            package->download_bits[from] = false;
            const std::wstring diffName = DiffFileName(record.name, from, to);
            std::vector<std::uint8_t> diff;
            chainStatus = switchWay ? downloadWrapper->HttpGetToMemory(L"switch12/" + diffName, diff, false,
                                                                       fromMirror ? 1 : 0, false, {}, size)
                                    : DownloadToMemory(diffName, diff, useVersionSwitch, fromMirror, {}, size);
            if (chainStatus != 0) break;
            chainStatus = storage.ApplyDiff(diff);
            if (chainStatus != 0) {
              log::Error(Site(__LINE__), L"UpdateToFull: PerformDiff({}, {:x}, {:x}) failed 0x{:08X}", record.name, from,
                         to, chainStatus);
              break;
            }
          }
          if (chainStatus == 0) {
            if (const DWORD saved = storage.Save(target, record.signature); saved != 0) {
              DeleteFileW(target.c_str());
              log::Error(Site(__LINE__), L"UpdateToFull: pkgDiffStorage.Save('{}') has failed with error 0x{:08X}",
                         target, saved);
              package->SetFullAsMarked();
            } else {
              verified = true;
            }
          } else {
            package->SetFullAsMarked();
            log::Error(Site(__LINE__), L"UpdateToFull: setting full vpx download ({}, {:x}, {:x}) because of error 0x{:08X}",
                       record.name, from, to, chainStatus);
          }
        }
      }
    } else {
      package->SetFullAsMarked();
      log::Warning(Site(__LINE__),
                   L"UpdateToFull: setting full vpx download because the full package is smaller than all required "
                   L"diffs ({} <= {})",
                   record.versions[0].size, diffSize);
    }
  }

  if (package->IsFullMarked() || status != 0) {
    const std::vector<std::uint8_t> expected(record.signature.begin(), record.signature.end());
    status = DownloadFile(fileName, useVersionSwitch, fromMirror, true, true, expected,
                          record.versions.empty() ? 0 : record.versions[0].size);
    if (status != 0) {
      log::Error(Site(__LINE__), L"UpdateToFull: Unable to download full package '{}'!", fileName);
      return status;
    }
    if (mode == ModeSfxOnly) {
      const std::wstring downloaded = files::combine_path(GetSourceDir(), fileName);
      if (!platform::iequals(downloaded, target) && !files::move_file(downloaded, target, true, kMoveAttempts)) {
        log::Error(Site(__LINE__), L"UpdateToFull: Unable to move '{}' to '{}'!", downloaded, target);
        return kMoveFailed;
      }
    }
    verified = true;  // the download checked the bytes against the record's signature
  }

  const std::wstring text = strings::BytesToHexW(record.signature.data(), record.signature.size(), true, L"");
  if (status == 0 && verified && cache && !cache->IsUnchanged(target, text)) {
    // The cache vouches for the file from now on: it records the file through the handle whose bytes were
    // checked, which keeps writers, renames and deletion out until the record is made.
    root::CGenericFile held;
    std::vector<std::uint8_t> bytes;
    const DWORD read = root::ReadVerifiedFile(target, record.signature.data(), 2, held, bytes);
    if (read == ERROR_INVALID_DATA) {
      log::Error(Site(__LINE__), L"UpdateToFull: '{}' no longer holds the package that was checked.", target);
      return kPkgInvalidSignature;
    }
    // A file that cannot be read is not recorded.
    if (read == 0) cache->UpdateFile(target, held.Handle(), text, true);
  }
  return status;
}

}  // namespace plx::mervik
