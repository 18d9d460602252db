#include "packages/engine/pkg_engine.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "base/signing/verified_file.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/hex.h"
#include "packages/files/disk_file.h"
#include "packages/exefilter/exe_filter.h"
#include "packages/files/package_md5.h"
#include "packages/formats/packed_file.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "settings/error_texts/error_texts.h"

namespace plx::mervik {

namespace {

log::LogSite Site(int line) { return log::LogSite("engvps", "7C2E5B19", line); }
log::LogSite EngineSite(int line) { return log::LogSite("engine", "7C2E5B1A", line); }

constexpr std::int32_t kBadPackage = 0xA002;

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// `path` lies below `folder` (both as expanded, without a trailing separator) and names no "." or ".."
// step, no second root and no stream.
bool LiesInside(const std::wstring& folder, const std::wstring& path) {
  if (folder.empty() || path.size() <= folder.size() + 1) return false;
  if (!platform::iequals(std::wstring_view(path).substr(0, folder.size()), folder)) return false;
  if (path[folder.size()] != L'\\' && path[folder.size()] != L'/') return false;
  const std::wstring rest = path.substr(folder.size() + 1);
  if (rest.find(L':') != std::wstring::npos) return false;
  for (const std::wstring& part : files::split_path(rest)) {
    if (part == L"." || part == L"..") return false;
  }
  return rest.front() != L'\\' && rest.front() != L'/' && rest.back() != L'\\' && rest.back() != L'/';
}

void SetTimes(const std::wstring& path, std::uint64_t unix_seconds) {
  const std::uint64_t ticks = (unix_seconds + 11644473600ULL) * 10000000ULL;
  FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFileTime(file, nullptr, &time, &time);
  CloseHandle(file);
}

const wchar_t* ModeName(int mode) {
  switch (mode) {
    case PkgEngine::ModeUpdate: return L"ModeUpdate";
    case PkgEngine::ModeSfxOnly: return L"ModeSfxOnly";
    case PkgEngine::ModeSfxUpdate: return L"ModeSfxUpdate";
    default: return L"";
  }
}

const wchar_t* SourceName(int source) {
  switch (source) {
    case PkgEngine::ModeInstalled: return L"ModeInstalled";
    case PkgEngine::ModeLatest: return L"ModeLatest";
    default: return L"";
  }
}

// std::stoul with the texts of the errors that the callers of ReadSumFile expect.
std::uint64_t ToUnsigned(const std::wstring& text, int base) {
  try {
    return std::stoul(text, nullptr, base);
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument("invalid stoul argument");
  } catch (const std::out_of_range&) {
    throw std::out_of_range("stoul argument out of range");
  }
}

bool Md5Equals(const std::wstring& path, const std::array<std::uint8_t, 32>& digest) {
  std::uint8_t md5[16];
  return Md5File(md5, path) == 0 && std::memcmp(md5, digest.data(), 16) == 0;
}

}  // namespace

PkgEngine::PkgEngine(MervikState& state, IPkgEngine* callbacks,
                     std::shared_ptr<downloader::DldWrapper> downloadWrapper)
    : downloadWrapper(std::move(downloadWrapper)), state(state), callbacks(callbacks) {}

PkgEngine::~PkgEngine() = default;

void PkgEngine::SetEngineState(int newMode, int newSource, const wchar_t* newProductCode) {
  mode = newMode;
  source = newSource;
  if (newProductCode && *newProductCode) productCode = newProductCode;
  log::Debug(EngineSite(__LINE__), L"SetEngineState({},{},{})", ModeName(mode), SourceName(source), productCode);
}

void PkgEngine::SetSetupDir(const wchar_t* path) {
  if (!path || !*path) return;
  setupFolder = path;
  files::create_directories(setupFolder);
  log::Debug(EngineSite(__LINE__), L"SetSetupDir('{}')", setupFolder);
}

void PkgEngine::SetSfxDir(const wchar_t* path) {
  if (!path || !files::directory_exists(path)) return;
  sfxFolder = path;
  log::Debug(EngineSite(__LINE__), L"SetSfxDir('{}')", sfxFolder);
}

std::wstring PkgEngine::GetSourceDir() const {
  switch (mode) {
    case ModeUpdate: return setupFolder;
    case ModeSfxOnly:
    case ModeSfxUpdate: return sfxFolder;
    default: return {};
  }
}

PartInfo* PkgEngine::GetPart(const wchar_t* type) const {
  if (!type) return nullptr;
  const auto found = parts.find(type);
  return found == parts.end() ? nullptr : found->second.get();
}

PartInfo* PkgEngine::FindOrCreatePart(const std::wstring& type) {
  try {
    std::unique_ptr<PartInfo>& slot = parts[type];
    if (!slot) slot = std::make_unique<PartInfo>();
    return slot.get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PackageInfo* PkgEngine::FindOrCreatePackage(const std::wstring& name) {
  try {
    std::unique_ptr<PackageInfo>& slot = packages[name];
    if (!slot) {
      slot = std::make_unique<PackageInfo>();
      if (state.sfx_reader) slot->container = state.sfx_reader;
    }
    return slot.get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int PkgEngine::CountSelectedGroups(const SelectionMap* selection, const PartRequest& request) {
  int count = 0;
  for (const auto& [type, part] : parts) {
    if (!request.partTypes.contains(type)) continue;
    const ObjectMap* map = nullptr;
    if (selection) {
      const auto found = selection->find(type);
      if (found != selection->end()) map = &found->second;
    }
    part->installed_cursor = part->latest_cursor = 0;
    const std::vector<std::wstring>& names = source == ModeLatest ? part->latest_packages : part->installed_packages;
    for (const std::wstring& name : names) {
      if (!packages.contains(name)) continue;
      if (map && !map->IsSelected(name)) continue;
      ++count;
    }
  }
  return count;
}

bool PkgEngine::IsBusinessEdition() const {
  if (mervik::IsBusinessEdition(state.edition)) return true;
  InstallationIdentity identity;
  if (!identity.Load()) return false;
  // An identity without an edition is no business edition.
  return mervik::IsBusinessEdition(identity.edition);
}

std::uint32_t PkgEngine::ProgramVersion() const {
  const PartInfo* program = GetPart(L"program");
  return program ? program->loaded_installed_version : kUnknownPackedVersion;
}

bool PkgEngine::IsProgramBuildAtMost1995() const {
  const std::uint32_t version = ProgramVersion();
  return version != kUnknownPackedVersion && PackedVersionBuild(version) <= 1995;
}

bool PkgEngine::IsMajorAtMost11(std::uint32_t version) {
  return version != kUnknownPackedVersion && PackedVersionMajor(version) <= 11;
}

bool PkgEngine::IsMajorBelow19(std::uint32_t version) {
  return version != kUnknownPackedVersion && PackedVersionMajor(version) < 19;
}

bool PkgEngine::IsProgramMajorAtMost11(bool onlyInModeUpdate) const {
  if (onlyInModeUpdate && mode != ModeUpdate) return false;
  return IsMajorAtMost11(ProgramVersion());
}

bool PkgEngine::IsProgramMajorBelow19(bool onlyInModeUpdate) const {
  if (onlyInModeUpdate && mode != ModeUpdate) return false;
  return IsMajorBelow19(ProgramVersion());
}

bool PkgEngine::ReadSumFile(const wchar_t* path) const {
  if (!path || !*path) return false;
  const std::wstring file = path;
  const std::wstring sum = file + L".sum";
  // Without the file every value is its default and no digest matches: the extraction asks for each file.
  const DWORD attributes = GetFileAttributesW(sum.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const std::wstring build = ini::read_string(sum, L"PermaPatch", L"Build", L"0").substr(0, 128);
  const std::wstring product = ini::read_string(sum, L"PermaPatch", L"Product", L"").substr(0, 256);
  const std::wstring md5 = ini::read_string(sum, L"PermaPatch", L"MD5", L"").substr(0, 256);
  const std::uint64_t decimal = ToUnsigned(build, 10);
  const std::uint64_t hexadecimal = ToUnsigned(build, 16);
  const PartInfo* program = GetPart(L"program");
  const PartInfo* vps = GetPart(L"vps");
  if (program && vps) {
    const std::uint32_t version = program->loaded_installed_version;
    const std::uint32_t programBuild = version == kUnknownPackedVersion ? version : PackedVersionBuild(version);
    if (programBuild != decimal && vps->loaded_installed_version != hexadecimal) return false;
  }
  if (!platform::iequals(product, productCode)) return false;
  // The first 32 characters must all be hexadecimal digits; a shorter text is no digest.
  if (md5.size() < 32) return false;
  std::vector<std::uint8_t> recorded;
  if (!strings::HexStringToBytes(std::wstring_view(md5).substr(0, 32), recorded) || recorded.size() != 16) return false;
  std::uint8_t actual[16];
  return Md5File(actual, file) == 0 && std::memcmp(actual, recorded.data(), 16) == 0;
}

void PkgEngine::SetDelayedInstallation(bool) { delayedInstallation = true; }

bool PkgEngine::SumFileApplies(const std::wstring& path) const {
  try {
    return ReadSumFile(path);
  } catch (const std::logic_error& e) {
    log::Warning(Site(__LINE__), e, L"ReadSumFile('{}') failed", path);
    return false;
  }
}

std::int32_t PkgEngine::ExtractEmUpdates(const wchar_t* folder) {
  ExtractContext context;
  const PartInfo* program = GetPart(L"program");
  if (!program || !folder) return 1;
  const std::uint32_t version = program->loaded_installed_version;
  const std::wstring name =
      MakePackageFileName(L"emu", version == kUnknownPackedVersion ? version : PackedVersionBuild(version));
  const std::wstring path = files::combine_path(sfxFolder, name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    log::Info(Site(__LINE__),
              L"ExtractEmUpdates: Embeded uUpdates and EmUpdates special package '{}' was not found (not in SFX).", path);
    return 2;
  }
  state.mSymbols.SetSymbol(L"%EMUPATH%", folder, repository::kSymbolPath);
  context.mPackageName = name;
  context.mExtractMode = repository::Immediately;

  // One read: the bytes whose signature was checked are the bytes unpacked and written.
  std::int32_t result = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<PackageEntry> entries;
  if (root::ReadVerifiedFile(path, nullptr, 2, bytes) != 0) {
    log::Error(Site(__LINE__), L"ExtractEmUpdates: the package '{}' is not correctly signed.", path);
    result = kBadPackage;
  } else if (bytes.size() >= 16 && PackerOfMagic(bytes.data()) != 0 && UnpackBufferInPlace(bytes) != 0) {
    log::Error(Site(__LINE__), L"ExtractEmUpdates: the package '{}' cannot be unpacked.", path);
    result = kBadPackage;
  } else if (ParsePackageDirectory(bytes, entries) != 0) {
    log::Error(Site(__LINE__), L"ExtractEmUpdates: the package '{}' has no valid directory.", path);
    result = kBadPackage;
  }
  // Every entry must come with its data and stay inside the folder before anything is written.
  const std::wstring root = state.mSymbols.ExpandPath(L"%EMUPATH%");
  for (const PackageEntry& entry : entries) {
    if (result != 0) break;
    const std::wstring destination = state.mSymbols.ExpandPath(entry.name);
    if (static_cast<std::uint64_t>(entry.offset) + entry.length > bytes.size()) {
      log::Error(Site(__LINE__), L"ExtractEmUpdates: the entry '{}' of '{}' has no data.", entry.name, path);
      result = kBadPackage;
    } else if (!LiesInside(root, destination)) {
      log::Error(Site(__LINE__), L"ExtractEmUpdates: the entry '{}' of '{}' leaves the folder '{}'.", entry.name, path,
                 root);
      result = kBadPackage;
    }
  }
  for (const PackageEntry& entry : entries) {
    if (result != 0) break;
    result = ExtractFileFromPackage(entry, bytes.data() + entry.offset, &context);
  }

  try {
    context.mTransaction.Commit();
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), std::string_view(e.what()));
    if (result == 0) result = e.code();
  }
  if (result != 0) {
    log::Error(Site(__LINE__), L"ExtractEmUpdates: Embeded uUpdates and EmUpdates have not been extracted (code {}).",
               FormatErrorCode(result));
  } else {
    log::Info(Site(__LINE__), "ExtractEmUpdates: Embeded uUpdates and EmUpdates have been successfully extracted.");
  }
  return result;
}

std::int32_t PkgEngine::ExtractFileFromPackage(const PackageEntry& entry, std::uint8_t* data, ExtractContext* context) {
  const std::wstring destination = state.mSymbols.ExpandPath(entry.name);
  if (!context) return ERROR_INVALID_PARAMETER;
  const std::wstring& package = context->mPackageName;
  if (!data) {
    log::Error(Site(__LINE__), L"ExtractFileFromPackage({}): File '{}' comes without data.", package, destination);
    return kBadPackage;
  }
  const std::wstring digest = strings::BytesToHexW(entry.digest.data(), entry.digest.size(), true, {});
  usn::UsnCache* cache = callbacks ? callbacks->PkgGetUsnCache() : nullptr;
  if (cache && cache->IsUnchanged(destination, digest)) {
    log::Info(Site(__LINE__), L"ExtractFileFromPackage({}): File '{}' was not extracted (USN has not changed).", package,
              destination);
    return 0;
  }
  if (IsFile(destination)) {
    if (SumFileApplies(destination)) {
      log::Info(Site(__LINE__), L"ExtractFileFromPackage({}): File '{}' was not extracted (SUM file present).", package,
                destination);
      return 0;
    }
    WIN32_FILE_ATTRIBUTE_DATA info{};
    const bool empty = GetFileAttributesExW(destination.c_str(), GetFileExInfoStandard, &info) &&
                       info.nFileSizeLow == 0 && info.nFileSizeHigh == 0;
    if (!empty && Md5Equals(destination, entry.digest)) {
      if (cache) {
        const HANDLE file = CreateFileW(destination.c_str(), FILE_GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                        nullptr);
        if (file != INVALID_HANDLE_VALUE) {
          cache->UpdateFile(destination, file, digest, true);
          CloseHandle(file);
        }
      }
      log::Info(Site(__LINE__), L"ExtractFileFromPackage({}): File '{}' was not extracted (already present).", package,
                destination);
      return 0;
    }
  }

  const std::wstring folder = files::get_parent_directory(destination);
  if (!files::create_directories(folder)) {
    const DWORD code = GetLastError();
    log::Error(Site(__LINE__), L"ExtractFileFromPackage({}): directory '{}' cannot be created (code {}).", package, folder,
               FormatErrorCode(static_cast<std::int32_t>(code)));
    return static_cast<std::int32_t>(code);
  }
  std::wstring temporary;
  try {
    temporary = files::get_unique_file_name(folder, L"plx", L"tmp");
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), L"ExtractFileFromPackage({}): Couldn't create file '{}', code {}", package, folder,
               FormatErrorCode(e.code()));
    return e.code();
  }
  files::delete_file_guard cleanup(temporary);
  {
    CUFile file;
    if (!file.Create(temporary)) {
      log::Error(Site(__LINE__), L"ExtractFileFromPackage({}): Couldn't create file '{}', code {}", package, temporary,
                 FormatErrorCode(static_cast<std::int32_t>(file.LastError())));
      return static_cast<std::int32_t>(file.LastError());
    }
    if (entry.IsFiltered()) {
      try {
        FilterExecutable(entry.FilterFlags(), data, entry.length);
      } catch (const exceptions::detail::base& e) {
        log::Error(Site(__LINE__), L"ExtractFileFromPackage({}): FilterExecutable has failed during '{}' PE decoding",
                   package, destination);
        return e.code();
      }
    }
    if (!file.Write(data, entry.length, nullptr)) {
      log::Error(Site(__LINE__), L"ExtractFileFromPackage({}): Couldn't write to file '{}', code {}", package, temporary,
                 FormatErrorCode(static_cast<std::int32_t>(file.LastError())));
      return static_cast<std::int32_t>(file.LastError());
    }
  }
  if (!Md5Equals(temporary, entry.digest)) {
    log::Error(Site(__LINE__), L"ExtractFileFromPackage({}): MD5 error on file '{}'.", package, temporary);
    return kBadPackage;
  }
  SetTimes(temporary, entry.time);
  context->mTransaction.AddFile(temporary, destination, static_cast<repository::ExtractType>(context->mExtractMode),
                                log::level::info, true);
  cleanup.dismiss();
  return 0;
}

}  // namespace plx::mervik
