#include "packages/descriptions/package_info.h"

#include <cwctype>
#include <exception>

#include "base/files/paths/path_names.h"
#include "base/generic_file/generic_file.h"
#include "base/log/front_end.h"
#include "base/signing/signature_check.h"
#include "base/signing/verified_file.h"
#include "base/usn/usn_cache.h"
#include "framework/strings/hex.h"
#include "packages/formats/package_file.h"
#include "packages/formats/packed_file.h"
#include "packages/formats/packed_version.h"
#include "packages/sfx/sfx_reader.h"
#include "platform/base/wide.h"

namespace plx::mervik {

namespace {

const log::LogSite kPackageSite("pkg", "6C2E0D31", __LINE__);
const log::LogSite kPartSite("part", "6C2E0D32", __LINE__);

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Accessible(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

constexpr DWORD kPackageCheck = 2;
constexpr std::uint32_t kBadPackage = 0xA002;

bool VerifyFile(const std::wstring& path, const std::uint8_t* expected) {
  return root::DSA_FileVerifyWithSigCompare(path.c_str(), expected, nullptr, kPackageCheck, nullptr, nullptr, nullptr);
}

}  // namespace

std::wstring PackageInfo::GetFileName() const {
  const PackageRecord& record = Current();
  const std::uint32_t version = record.versions.empty() ? 0xFFFFFFFF : record.versions[0].version;
  return files::combine_path(folder, MakePackageFileName(record.name, version));
}

bool PackageInfo::IsFullMarked() const {
  const PackageRecord& record = Current();
  if (record.versions.empty()) return false;
  const auto found = download_bits.find(record.versions[0].version);
  return found != download_bits.end() && found->second;
}

bool PackageInfo::IsFullOkay(const usn::UsnCache* cache) const {
  const PackageRecord& record = Current();
  if (record.versions.empty()) return false;
  const std::wstring path = GetFileName();
  if (cache && cache->IsUnchanged(path, strings::BytesToHexW(record.signature.data(), record.signature.size(), true, L""))) {
    log::Info(kPackageSite, L"IsFullOkay: {} - is okay (USN has not changed)", path);
    return true;
  }
  if (!Accessible(path)) {
    log::Notice(kPackageSite, L"IsFullOkay: {} - not okay (doesn't exist)", path);
    return false;
  }
  if (VerifyFile(path, record.signature.data())) {
    log::Info(kPackageSite, L"IsFullOkay: {} - is okay (it exists and has valid signature)", path);
    return true;
  }
  log::Error(kPackageSite, L"IsFullOkay: {} - not okay (DSA_FileVerifyWithSigCompare failed)", path);
  return false;
}

bool PackageInfo::IsInstalledUnchanged(const usn::UsnCache* cache, const std::wstring& path,
                                       std::uint32_t version) const {
  // The cache names only files that matched their record's signature: the installed package it still
  // knows unchanged needs no second check.
  return cache && !installed.versions.empty() && installed.versions[0].version == version &&
         cache->IsUnchanged(path, strings::BytesToHexW(installed.signature.data(), installed.signature.size(), true, L""));
}

void PackageInfo::SetFullAsMarked() {
  const PackageRecord& record = Current();
  if (record.versions.empty()) return;
  const auto found = download_bits.find(record.versions[0].version);
  if (found == download_bits.end()) return;
  found->second = true;
  log::Info(kPackageSite, L"SetFullAsMarked: package {}", record.name);
}

void PackageInfo::SetDownloadBits(const usn::UsnCache* cache) {
  const PackageRecord& record = Current();
  download_bits.clear();
  for (const PackageVersion& v : record.versions) download_bits[v.version] = false;
  if (IsFullOkay(cache)) return;
  std::size_t found = 0;
  for (std::size_t i = 1; i < record.versions.size(); ++i) {
    const std::wstring name = MakePackageFileName(record.name, record.versions[i].version);
    const std::wstring path = files::combine_path(folder, name);
    if (!IsFile(path) && container && container->HasFile(name)) {
      try {
        container->ExtractByName(folder, name, kSfxFullVpxUnpacked);
      } catch (const std::exception& e) {
        log::Error(kPackageSite, e, "SetDownloadBits: extracting from the container failed");
      }
    }
    if (!Accessible(path)) continue;
    if (IsInstalledUnchanged(cache, path, record.versions[i].version) || VerifyFile(path, nullptr)) {
      found = i;
      break;
    }
    log::Error(kPackageSite, L"SetDownloadBits: {} exists, but its DSA signature is invalid.", name);
  }
  if (found == 0) {
    SetFullAsMarked();
    return;
  }
  log::Info(kPackageSite, L"SetDownloadBits: {} setting {} diffs to process.", record.name, found);
  for (std::size_t i = 1; i <= found; ++i) download_bits[record.versions[i].version] = true;
}

bool PackageInfo::SetDownloadBitsVps9() {
  if (installed.versions.empty()) return false;
  PackageRecord& record = Current();
  const PackageVersion installed_version = installed.versions[0];
  record.versions.resize(1);
  record.versions.push_back(installed_version);
  log::Info(kPackageSite, L"SetDownloadBitsVps9: {} setting 1 diffs to process (VPS9 SWITCH).", record.name);
  download_bits.clear();
  download_bits[record.versions[0].version] = false;
  download_bits[installed_version.version] = true;
  return true;
}

bool PackageInfo::GetNextDiff(std::uint32_t* from, std::uint32_t* to, std::uint32_t* size) const {
  const PackageRecord& record = Current();
  for (std::size_t i = record.versions.size(); i-- > 1;) {
    const auto bit = download_bits.find(record.versions[i].version);
    if (bit == download_bits.end() || !bit->second) continue;
    *from = record.versions[i].version;
    *to = record.versions[i - 1].version;
    *size = record.versions[i].size;
    return true;
  }
  return false;
}

std::uint32_t PackageInfo::OpenChecked() {
  const std::wstring path = GetFileName();
  if (held_ && platform::iequals(held_path_, path) && held_signature_ == Current().signature) return 0;
  Release();
  UnpackPackageFile(path);
  auto file = std::make_shared<root::CGenericFile>();
  std::vector<std::uint8_t> bytes;
  const DWORD read = root::ReadVerifiedFile(path, Current().signature.data(), kPackageCheck, *file, bytes);
  if (read == ERROR_INVALID_DATA) {
    log::Error(kPackageSite, L"OpenChecked: {} - refused (DSA_FileVerifyWithSigCompare failed)", path);
    return kBadPackage;
  }
  if (read != 0) {
    log::Error(kPackageSite, L"OpenChecked: {} - cannot be read, code {}", path, read);
    return read;
  }
  std::vector<PackageEntry> entries;
  if (ParsePackageDirectory(bytes, entries) != 0) {
    log::Error(kPackageSite, L"OpenChecked: {} - its directory cannot be read", path);
    return kBadPackage;
  }
  for (const PackageEntry& e : entries) {
    FileEntry& entry = files[LowerName(e.name)];
    entry.name = e.name;
    entry.offset = e.offset;
    entry.length = e.length;
    entry.digest = e.digest;
    entry.decode = e.IsFiltered();
    entry.filter_flags = e.FilterFlags();
    entry.filter_extra = e.filter_extra;
  }
  held_ = std::move(file);
  held_path_ = path;
  held_signature_ = Current().signature;
  return 0;
}

void PackageInfo::KeepReader(std::unique_ptr<HeldPackageReader> reader) {
  if (held_) reader_ = std::move(reader);
}

void PackageInfo::Release() {
  reader_.reset();
  held_.reset();
  held_path_.clear();
  files.clear();
}

bool PackageInfo::FindFile(const std::wstring& name, FileEntry* entry) {
  if (OpenChecked() != 0) return false;
  const auto found = files.find(LowerName(name));
  if (found == files.end()) return false;
  *entry = found->second;
  return true;
}

PartInfo::PartInfo() { installed.version = latest.version = 0xFFFFFFFF; }

std::wstring PartInfo::GetFileName(bool installed_record) const {
  const PartRecord& record = installed_record ? installed : latest;
  std::uint32_t version = record.version;
  if (installed_record && build_only && version != 0xFFFFFFFF) version &= 0xFFFF;
  wchar_t hex[16];
  swprintf(hex, 16, L"%x", version);
  return L"part-" + record.name + L"-" + hex + L".vpx";
}

bool PartInfo::IsInstalledPartVpuOkay() {
  if ((installed.type == L"program" || installed.type == L"setup") && installed.version != 0xFFFFFFFF) {
    const std::uint32_t major = PackedVersionMajor(installed.version);
    if (major < 10 || (major == 10 && PackedVersionMinor(installed.version) <= 3)) build_only = true;
  }
  const std::wstring path = files::combine_path(folder, GetFileName(true));
  if (!Accessible(path)) {
    log::Error(kPartSite, L"IsInstalledPartVpuOkay: {} does not exist", path);
    return false;
  }
  if (VerifyFile(path, nullptr)) return true;
  log::Error(kPartSite, L"IsInstalledPartVpuOkay: {} exists, but is invalid (DSA signature is wrong).", path);
  return false;
}

}  // namespace plx::mervik
