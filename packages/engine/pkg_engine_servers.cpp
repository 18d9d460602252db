// The package engine's choice of update server or local mirror for each download, the upkeep of
// "servers.def" (last known good copy, packed copy, fallback URLs, refresh) and the mirror definition.
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "base/signing/signature_check.h"
#include "base/signing/verified_file.h"
#include "framework/exceptions/exceptions.h"
#include "packages/engine/pkg_engine.h"
#include "packages/formats/packed_file.h"
#include "platform/base/wide.h"
#include "settings/error_texts/error_texts.h"

namespace plx::mervik {

namespace {

log::LogSite Site(int line) { return log::LogSite("engine", "7C2E5B1B", line); }

constexpr std::uint32_t kNoUrlClass = ERROR_INVALID_DATA;    // 13
constexpr std::uint32_t kNoMirror = ERROR_NOT_SUPPORTED;     // 50
constexpr std::uint32_t kNoDefinition = ERROR_NOT_FOUND;     // 1168
constexpr std::uint32_t kRoundsUsedUp = 1;
constexpr int kLoadRounds = 10;
constexpr std::uint8_t kCopyAttempts = 5;

const wchar_t kServersDef[] = L"servers.def";
const wchar_t kServersLkg[] = L"servers.def.lkg";
const wchar_t kServersVpx[] = L"servers.def.vpx";
const wchar_t kMirrorsDef[] = L"smbupd.def";

bool IsUsable(const downloader::Servers& table, const std::wstring& urlClass) {
  const auto found = table.urls.find(urlClass);
  return found != table.urls.end() && !found->second.empty();
}

bool IsLoaded(const downloader::Servers& table) { return !table.urls.empty(); }

bool SignatureHolds(const std::wstring& path) {
  return root::DSA_FileVerifyWithSigCompare(path.c_str(), nullptr, nullptr, 2, nullptr, nullptr, nullptr);
}

// What reading the published copy "servers.def.vpx" gave.
enum class CopyRead { Taken, Unreadable, CopyInvalid, DefinitionInvalid };

// The definition that the published copy carries, read once and checked in memory: the copy's signature, then
// (a packed copy unpacked) the definition's. Whatever is written from `definition` is the content checked.
CopyRead ReadPublishedCopy(const std::wstring& vpx, std::vector<std::uint8_t>& definition) {
  const DWORD read = root::ReadVerifiedFile(vpx, nullptr, 2, definition);
  if (read == ERROR_INVALID_DATA) return CopyRead::CopyInvalid;
  if (read != 0) return CopyRead::Unreadable;
  // A plain copy is the definition itself.
  if (definition.size() >= 16 && PackerOfMagic(definition.data()) != 0 && UnpackBufferInPlace(definition) != 0) {
    return CopyRead::DefinitionInvalid;
  }
  return root::VerifyContent(definition, nullptr, 2) == 0 ? CopyRead::Taken : CopyRead::DefinitionInvalid;
}

// The URL class of a part type (in any case: the run names the second definitions part "Vusk2"), empty for a
// type that has none.
std::wstring UrlClassOf(const std::wstring& partType) {
  if (platform::iequals(partType, L"program") || platform::iequals(partType, L"setup")) return L"program";
  if (platform::iequals(partType, L"vps") || platform::iequals(partType, L"vusk2")) return L"vps";
  return {};
}

// Steps 2 to 4 of a server choice on `table`: the class is made current before it is checked.
std::uint32_t ChooseClass(downloader::Servers& table, const std::wstring& partType, bool delayedInstallation,
                          const wchar_t* caller) {
  const std::wstring urlClass = UrlClassOf(partType);
  if (urlClass.empty()) {
    log::Error(Site(__LINE__), L"{}: part '{}' does not have download url type.", caller, partType);
    return kNoUrlClass;
  }
  if (urlClass == L"vps" && delayedInstallation) {
    table.currentClass = L"vpslite";
    if (IsUsable(table, table.currentClass)) return 0;
  }
  table.currentClass = urlClass;
  return IsUsable(table, urlClass) ? 0 : kNoUrlClass;
}

}  // namespace

std::wstring PkgEngine::RelativeUrlPath(const std::wstring& fileName, bool useVersionSwitch) const {
  if (!useVersionSwitch || state.version_switch.empty()) return fileName;
  return L"~o_o~/" + state.version_switch + L"/" + fileName;
}

std::uint32_t PkgEngine::DownloadFile(const std::wstring& fileName, bool useVersionSwitch, bool fromMirror, bool resume,
                                      bool compressed, const std::vector<std::uint8_t>& expected,
                                      std::uint64_t knownSize) {
  return downloadWrapper->HttpGet(RelativeUrlPath(fileName, useVersionSwitch),
                                  files::combine_path(GetSourceDir(), fileName), resume, fromMirror ? 1 : 0, compressed,
                                  expected, knownSize);
}

std::uint32_t PkgEngine::DownloadToMemory(const std::wstring& fileName, std::vector<std::uint8_t>& out,
                                          bool useVersionSwitch, bool fromMirror,
                                          const std::vector<std::uint8_t>& expected, std::uint64_t knownSize) {
  return downloadWrapper->HttpGetToMemory(RelativeUrlPath(fileName, useVersionSwitch), out, false, fromMirror ? 1 : 0,
                                          false, expected, knownSize);
}

std::uint32_t PkgEngine::ChooseServer(const std::wstring& partType) {
  downloader::Servers& table = downloadWrapper->servers;
  if (!IsLoaded(table)) {
    if (const std::uint32_t status = LoadServersDef(false, false)) {
      log::Error(Site(__LINE__), L"ChooseServer: LoadServersDef has failed with status {}",
                 FormatErrorCode(static_cast<std::int32_t>(status)));
      return status;
    }
  }
  return ChooseClass(table, partType, delayedInstallation, L"ChooseServer");
}

std::uint32_t PkgEngine::ChooseMirrorServer(const std::wstring& partType) {
  downloader::Mirrors& table = downloadWrapper->mirrors;
  if (!IsLoaded(table)) {
    if (const std::uint32_t status = LoadMirrorsDef()) {
      log::Error(Site(__LINE__), L"ChooseMirrorServer: loading of mirror failed with status {}",
                 FormatErrorCode(static_cast<std::int32_t>(status)));
    } else {
      log::Debug(Site(__LINE__), "ChooseMirrorServer: content of mirror was properly loaded.");
    }
  }
  if (!table.enabled) return kNoMirror;
  return ChooseClass(table, partType, delayedInstallation, L"ChooseMirrorServer");
}

std::uint32_t PkgEngine::LoadMirrorsDef() {
  const std::wstring path = files::combine_path(GetSourceDir(), kMirrorsDef);
  if (!IsBusinessEdition()) return kNoMirror;
  if (!files::file_exists(path)) return kNoDefinition;
  downloader::Mirrors& table = downloadWrapper->mirrors;
  if (!table.Load(path, false, state.edition, &state.sub_edition)) return kNoUrlClass;
  return table.enabled && table.urls.empty() ? kNoUrlClass : 0;
}

std::uint32_t PkgEngine::RunServerAttempts(const std::wstring& partType,
                                           const std::function<void(std::uint32_t)>& choiceFailed,
                                           const std::function<std::uint32_t(bool fromMirror)>& attempt) {
  const downloader::Mirrors& mirrors = downloadWrapper->mirrors;
  const bool business = IsBusinessEdition();
  std::uint32_t status = 0;
  if (business && IsLoaded(mirrors) && mirrors.enabled) {
    status = ChooseMirrorServer(partType);
    if (status == 0) {
      status = attempt(true);
      if (status == 0) return 0;
    } else {
      choiceFailed(status);
    }
  }
  if (business && mirrors.enabled && mirrors.noFallback) {
    choiceFailed(kNoMirror);
    return kNoMirror;
  }
  status = ChooseServer(partType);
  if (status != 0) {
    choiceFailed(status);
    return status;
  }
  return attempt(false);
}

std::uint32_t PkgEngine::LoadServersDef(bool refresh, bool business) {
  const std::wstring folder = GetSourceDir();
  const std::wstring def = files::combine_path(folder, kServersDef);
  const std::wstring lkg = files::combine_path(folder, kServersLkg);
  const std::wstring vpx = files::combine_path(folder, kServersVpx);
  downloader::Servers& servers = downloadWrapper->servers;
  downloader::Mirrors& mirrors = downloadWrapper->mirrors;

  const auto restoreFromLkg = [&] { return files::copy_file(lkg, def, true, kCopyAttempts) && SignatureHolds(def); };
  // The published copy's checked definition becomes the last known good copy and the definition: 0, or the
  // code of what failed (kPkgInvalidSignature for a definition that is not signed).
  const auto takeCopy = [&](CopyRead* how = nullptr) -> std::uint32_t {
    std::vector<std::uint8_t> definition;
    const CopyRead read = ReadPublishedCopy(vpx, definition);
    if (how) *how = read;
    if (read == CopyRead::Unreadable) return ERROR_FILE_NOT_FOUND;
    if (read != CopyRead::Taken) return kPkgInvalidSignature;
    try {
      files::set_file_content(lkg, definition.data(), definition.size(), files::content_create_always);
      files::set_file_content(def, definition.data(), definition.size(), files::content_create_always);
    } catch (const exceptions::error& e) {
      log::Error(Site(__LINE__), L"LoadServersDef: '{}' was not written: {}", def, platform::from_utf8(e.what()));
      return e.code() ? static_cast<std::uint32_t>(e.code()) : ERROR_WRITE_FAULT;
    }
    return 0;
  };
  const auto addFallbackUrls = [&] {
    std::wstring programUrl, definitionsUrl;
    if (callbacks) callbacks->PkgGetDefinitionsBaseUrl(programUrl, definitionsUrl);
    servers.AddUrl(L"program", programUrl);
    servers.AddUrl(L"vps", definitionsUrl);
  };
  const auto mirrorServes = [&] {
    if (!business || !IsLoaded(mirrors) || !mirrors.enabled) return false;
    mirrors.currentClass = L"program";
    return IsUsable(mirrors, mirrors.currentClass);
  };
  const auto fallbackAllowed = [&] { return !business || !mirrors.enabled || !mirrors.noFallback; };
  const auto serversServe = [&] {
    servers.currentClass = L"program";
    return IsUsable(servers, servers.currentClass);
  };

  bool loaded = false;
  for (int round = 0; round < kLoadRounds && !loaded; ++round) {
    if (servers.Load(def, true, state.edition, &state.sub_edition)) {
      loaded = true;
      break;
    }
    if (restoreFromLkg()) continue;
    if (takeCopy() == 0) continue;

    // A fetched copy whose own signature fails ends the load; one whose definition fails costs the round.
    addFallbackUrls();
    CopyRead how = CopyRead::Unreadable;
    const auto copySigned = [&] { return how == CopyRead::Taken || how == CopyRead::DefinitionInvalid; };
    bool fromMirror = false;
    if (mirrorServes() && DownloadFile(kServersVpx, true, true, false, false, {}) == 0) {
      takeCopy(&how);
      fromMirror = copySigned();
    }
    if (!fromMirror && fallbackAllowed()) {
      if (!serversServe()) return kNoUrlClass;
      if (const std::uint32_t status = DownloadFile(kServersVpx, true, false, false, false, {})) return status;
      takeCopy(&how);
      if (!copySigned()) return kPkgInvalidSignature;
    }
  }
  if (!loaded) return kRoundsUsedUp;

  if (servers.urls.empty() && (mode == ModeSfxOnly || mode == ModeSfxUpdate)) addFallbackUrls();
  if (!refresh) return 0;

  // A fresh copy replaces "servers.def" only once it unpacked into a copy whose signature holds.
  const auto takeFresh = [&](bool fromMirror) -> std::uint32_t {
    if (const std::uint32_t status = DownloadFile(kServersVpx, true, fromMirror, false, false, {})) return status;
    if (const std::uint32_t status = takeCopy()) return status;
    return servers.Load(def, true, state.edition, &state.sub_edition) ? 0 : kNoUrlClass;
  };
  std::uint32_t status = 0;
  bool refreshed = false;
  if (mirrorServes()) {
    status = takeFresh(true);
    refreshed = status == 0;
  }
  if (!refreshed && fallbackAllowed()) {
    if (!serversServe()) return status;
    status = takeFresh(false);
  }
  return status;
}

}  // namespace plx::mervik
