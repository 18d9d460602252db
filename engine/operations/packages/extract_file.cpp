// The extract-file action's callback (MervikProcess::AcsExtractFile): one file of a group's package staged
// into the run's file transaction beside its destination, its digest checked, unless the destination already
// holds it or a pending operation brings it there. A package is checked, held and mapped once for all the
// files the run takes from it.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/crypto/sha256.h"
#include "base/generic_file/generic_file.h"
#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/fs_redirection.h"
#include "base/files/paths/path_names.h"
#include "base/helpers/file_content.h"
#include "base/log/front_end.h"
#include "engine/process/mervik_process.h"
#include "framework/exceptions/exceptions.h"
#include "packages/extractor/pkg_extractor.h"
#include "packages/files/package_md5.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "settings/error_texts/error_texts.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::int32_t kNotFound = 2;  // ERROR_FILE_NOT_FOUND
constexpr std::int32_t kDigestMismatch = 0xA001;
constexpr std::uint32_t kBadPackage = 0xA002;
constexpr int kAttempts = 3;

using Sha256 = std::array<std::uint8_t, 32>;

[[noreturn]] void Fail(const std::wstring& text) { throw exceptions::error(0, text.c_str()); }

bool ReadSha256(const std::wstring& path, Sha256& digest) {
  try {
    const std::vector<std::uint8_t> bytes = files::get_file_content(path);
    root::sha256_compute(bytes.data(), bytes.size(), digest.data());
    return true;
  } catch (const exceptions::detail::base&) {
    return false;
  }
}

// A file that cannot be read has no digest: it never matches.
bool Sha256Matches(const std::wstring& path, const Sha256& expected) {
  Sha256 digest{};
  return ReadSha256(path, digest) && digest == expected;
}

bool Md5Matches(const std::wstring& path, const std::array<std::uint8_t, 32>& entry_digest) {
  std::uint8_t md5[16];
  return Md5File(md5, path) == 0 && std::memcmp(md5, entry_digest.data(), sizeof md5) == 0;
}

bool IsNonEmptyFile(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && (info.nFileSizeLow != 0 || info.nFileSizeHigh != 0);
}

repository::ExtractType TransactionMode(std::int32_t extract_type) {
  return extract_type >= 1 && extract_type <= 5 ? static_cast<repository::ExtractType>(extract_type)
                                                 : repository::Autodetect;
}

// The first link (junction or symbolic link) among the existing folders of `folder` below `root`, empty when
// none is: staging behind one would write outside the folder the script names.
std::wstring LinkBelow(const std::wstring& root, const std::wstring& folder) {
  std::size_t at = root.size();
  while (at < folder.size()) {
    std::size_t end = folder.find(L'\\', at + 1);
    if (end == std::wstring::npos) end = folder.size();
    const std::wstring prefix = folder.substr(0, end);
    const DWORD attributes = GetFileAttributesW(prefix.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) break;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return prefix;
    at = end;
  }
  return {};
}

// The package's copy-on-write mapping, made at its first extraction and kept for the rest of its hold.
struct MappedPackage : HeldPackageReader {
  PkgExtractor extractor;
};

// The extractor over the held package `package_info` (named `path` in the log): 0, or the mapping's code.
std::uint32_t HeldExtractor(PackageInfo& package_info, const std::wstring& path, PkgExtractor** extractor) {
  if (auto* mapped = dynamic_cast<MappedPackage*>(package_info.Reader())) {
    *extractor = &mapped->extractor;
    return 0;
  }
  auto mapped = std::make_unique<MappedPackage>();
  if (const std::uint32_t code = mapped->extractor.Open(package_info.HeldFile()->Handle(), path)) return code;
  *extractor = &mapped->extractor;
  package_info.KeepReader(std::move(mapped));
  return 0;
}

void LogFailedAttempt(const std::wstring& target, std::int32_t code, int attempt) {
  log::Error(kSite, L"AcsExtractFile: '{}' file extraction failed with error {}. Trying again: {}/3", target,
             FormatErrorCode(code), attempt);
}

}  // namespace

std::int32_t MervikProcess::AcsExtractFile(const std::wstring& group, const std::wstring& source,
                                           const std::wstring& destination) {
  std::int32_t result = 0;
  try {
    // Without them nothing can be staged: the action must not take that for success.
    if (!pkg_engine_ || !group_definitions_) {
      result = kNotFound;
      Fail(L"AcsExtractFile: PkgEngine and/or ProductInfo object is not valid.");
    }
    const GroupDefinitions& definitions = *group_definitions_;
    const std::wstring part = definitions.GetPartOfGroup(group);
    if (part.empty()) {
      result = kNotFound;
      Fail(fmt::format(L"AcsExtractFile: Group '{}' does not have any part.", group));
    }
    const auto package_name = definitions.groupPackages.find(group);
    if (package_name == definitions.groupPackages.end() || package_name->second.empty()) {
      result = kNotFound;
      Fail(fmt::format(L"AcsExtractFile: Group '{}' is not included in any package.", group));
    }
    const std::wstring& package = package_name->second;
    const auto found_package = pkg_engine_->packages.find(package);
    if (found_package == pkg_engine_->packages.end() || !found_package->second) {
      result = kNotFound;
      Fail(fmt::format(L"AcsExtractFile: Package '{}' was not found in mPkgEngine object.", package));
    }
    PackageInfo& package_info = *found_package->second;
    const auto part_groups = definitions.partGroups.find(part);
    if (part_groups == definitions.partGroups.end() || !part_groups->second.count(group)) {
      result = kNotFound;
      Fail(fmt::format(L"AcsExtractFile: Group '{}' was not found in mPkgEngine object.", group));
    }
    const bool special = definitions.IsSpecialPackage(package);
    FileEntry entry;
    const std::wstring target = state_.mSymbols.ExpandPath(destination);
    // The directory, the digests and the entries all come from the package as checked, held from here to the
    // end of the run. A package that cannot be opened for now is tried again; one that fails its check stays bad.
    if (!special) {
      std::uint32_t opened = 0;
      for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        opened = package_info.OpenChecked();
        if (opened == 0 || opened == kBadPackage) break;
        LogFailedAttempt(target, static_cast<std::int32_t>(opened), attempt);
      }
      if (opened != 0) {
        result = static_cast<std::int32_t>(opened);
        Fail(fmt::format(L"AcsExtractFile: Package '{}' cannot be used, error {}.", package, FormatErrorCode(result)));
      }
    }
    if (!special && !package_info.FindFile(source, &entry)) {
      result = kNotFound;
      Fail(fmt::format(L"AcsExtractFile: File '{}' was not found in package '{}'.", source, package));
    }
    // A file the group does not list has no digest to check against: nothing is staged, and that is a failure.
    result = kNotFound;
    const FileDefinition file = definitions.FindFileInGroup(group, source);
    result = 0;

    const std::wstring folder = files::get_parent_directory(target);
    // The folder the destination names: its leading symbol's, else its drive's root.
    const std::size_t symbol_end = destination.starts_with(L'%') ? destination.find(L'%', 1) : std::wstring::npos;
    std::wstring root = symbol_end != std::wstring::npos ? state_.mSymbols.ExpandPath(destination.substr(0, symbol_end + 1))
                                                         : target.substr(0, std::min<std::size_t>(2, target.size()));
    if (folder.size() < root.size() || !platform::iequals(std::wstring_view(folder).substr(0, root.size()), root)) {
      root = target.substr(0, std::min<std::size_t>(2, target.size()));
    }
    if (const std::wstring link = LinkBelow(root, folder); !link.empty()) {
      result = ERROR_ACCESS_DENIED;
      Fail(fmt::format(L"AcsExtractFile: '{}' lies behind the link '{}', which is not followed.", target, link));
    }
    files::create_directories(folder);

    repository::FileTransaction& transaction = state_.mTransaction;
    std::wstring other;
    const bool moving_away =
        transaction.FindInHelpers(target, true, other) || transaction.FindInTransaction(target, true, other);
    std::wstring pending;
    const bool moving_in =
        transaction.FindInHelpers(target, false, pending) || transaction.FindInTransaction(target, false, pending);

    if (!moving_away) {
      bool already_moved = false;
      bool already_present = false;
      bool sum_file = false;
      if (special) {
        already_moved = moving_in && Sha256Matches(pending, file.sha256);
        already_present = Sha256Matches(target, file.sha256);
      } else {
        already_moved = moving_in && Md5Matches(pending, entry.digest);
        const PartInfo* part_info = pkg_engine_->GetPart(part);
        const bool part_changes =
            (part_info && part_info->loaded_installed_version != part_info->installed.version) ||
            IsSfxStartMode(state_.start_mode);
        if (!part_changes) {
          try {
            sum_file = pkg_engine_->ReadSumFile(target);
          } catch (const std::exception&) {
            // A sum file whose build is no number describes no patch.
          }
        }
        if (!sum_file) already_present = IsNonEmptyFile(target) && Md5Matches(target, entry.digest);
      }
      if (moving_in) {
        if (already_moved) {
          log::Info(kSite, L"AcsExtractFile: File '{}' was not extracted (already moved).", target);
          return 0;
        }
      } else if (sum_file) {
        log::Info(kSite, L"AcsExtractFile: File '{}' was not extracted (SUM file present).", target);
        return 0;
      } else if (already_present) {
        log::Info(kSite, L"AcsExtractFile: File '{}' was not extracted (already present).", target);
        MoveFileW(target.c_str(), target.c_str());
        return 0;
      }
    }

    // Drawn only now: the name is created at once, and a skipped file must not leave it behind.
    const std::wstring temporary = files::get_unique_file_name(folder, L"plx", L"tmp");
    const std::wstring package_file = package_info.GetFileName();
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      std::int32_t code = 0;
      if (special) {
        files::fs_redirection_auto redirection_off;
        SetLastError(0);
        if (!CopyFileW(package_file.c_str(), temporary.c_str(), FALSE) && GetLastError() != 0) {
          code = static_cast<std::int32_t>(GetLastError());
        } else {
          SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
          try {
            const std::vector<std::uint8_t> bytes = files::get_file_content(temporary);
            Sha256 digest{};
            root::sha256_compute(bytes.data(), bytes.size(), digest.data());
            if (digest != file.sha256) {
              log::Error(kSite, L"AcsExtractFile: Incorrect sha256 hash of file '{}'", target);
              code = kDigestMismatch;
            }
          } catch (const exceptions::detail::base& e) {
            code = e.code();
          }
        }
      } else {
        PkgExtractor* extractor = nullptr;
        code = static_cast<std::int32_t>(HeldExtractor(package_info, package_file, &extractor));
        if (code == 0) {
          code = static_cast<std::int32_t>(extractor->ExtractToFile(temporary.c_str(), entry.offset, entry.length,
                                                                    entry.decode, entry.filter_flags));
        }
        if (code == 0 && !Md5Matches(temporary, entry.digest)) {
          log::Error(kSite, L"AcsExtractFile: Incorrect MD5 hash of file '{}'", target);
          code = kDigestMismatch;
        }
      }
      if (code == 0) {
        const repository::ExtractType mode = TransactionMode(file.extractType);
        transaction.AddFile(temporary, target, mode, log::level::info, true);
        transaction.AddFile(target + L".sum", L"", mode, log::level::debug, true);
        return 0;
      }
      result = code;
      files::delete_file(temporary, 1);
      LogFailedAttempt(target, code, attempt);
    }
  } catch (const exceptions::detail::base& e) {
    log::Error(kSite, std::string_view(e.what()));
  }
  return result;
}

}  // namespace plx::mervik
