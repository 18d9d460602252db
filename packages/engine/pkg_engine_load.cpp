// The package engine's loading of the installed side (the setup state's part records and the part files of
// the setup folder) and of the latest side (the product files, their update assistant, the latest part
// records and the requested part files), fetching what is missing or invalid.
#include <string>
#include <vector>

#include "base/files/paths/path_names.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "base/signing/signature_check.h"
#include "packages/descriptions/pkg_product.h"
#include "packages/engine/pkg_engine.h"
#include "packages/engine/pkg_uat.h"
#include "platform/base/wide.h"
#include "settings/error_texts/error_texts.h"

namespace plx::mervik {

namespace {

log::LogSite Site(int line) { return log::LogSite("engine", "7C2E5B1D", line); }

constexpr std::uint32_t kNotEnoughMemory = ERROR_NOT_ENOUGH_MEMORY;  // 8
constexpr std::uint32_t kNoDefinition = ERROR_NOT_FOUND;             // 1168

std::wstring StatusText(std::uint32_t status) { return FormatErrorCode(static_cast<std::int32_t>(status)); }

bool SignatureHolds(const std::wstring& path, const Signature64* expected) {
  return root::DSA_FileVerifyWithSigCompare(path.c_str(), expected ? expected->data() : nullptr, nullptr, 2, nullptr,
                                            nullptr, nullptr);
}

std::vector<std::uint8_t> SignatureBytes(const Signature64& signature) { return {signature.begin(), signature.end()}; }

bool IsProgramSide(const std::wstring& type) { return platform::iequals(type, L"program") || platform::iequals(type, L"setup"); }

void LogMirrorsStatus(std::uint32_t status) {
  if (status == kNoDefinition) log::Info(Site(__LINE__), "LoadMirrorsDef: smbupd.def file was not found");
}

// The packages of a read part file become the part's installed or latest list, each package's record of that
// side the current one, in `folder`. False when memory runs out.
bool RecordPackages(PkgEngine& engine, const PkgPart& file, bool latest, const std::wstring& folder,
                    std::vector<std::wstring>& names) {
  names.clear();
  for (const auto& [name, record] : file.packages) {
    names.push_back(name);
    PackageInfo* package = engine.FindOrCreatePackage(name);
    if (!package) return false;
    package->current = latest ? 1 : 0;
    (latest ? package->latest : package->installed) = record;
    package->folder = folder;
  }
  return true;
}

}  // namespace

std::uint32_t PkgEngine::LoadInstalledParts() {
  if (!callbacks) return ERROR_INVALID_PARAMETER;
  std::uint32_t status = 0;
  if (IsBusinessEdition() && downloadWrapper->mirrors.urls.empty()) {
    status = LoadMirrorsDef();
    LogMirrorsStatus(status);
  }
  std::vector<std::wstring> types;
  callbacks->PkgGetPartNames(types);
  for (const std::wstring& type : types) {
    PartRecord record;
    record.type = type;
    record.version = kUnknownPackedVersion;
    if (!callbacks->PkgGetCurrentPartInfo(record)) {
      log::Error(Site(__LINE__), L"LoadInstalledParts: part '{}' is not installed.", type);
      continue;
    }
    PartInfo* part = FindOrCreatePart(type);
    if (!part) {
      log::Error(Site(__LINE__), "LoadInstalledParts: not enough memory.");
      return kNotEnoughMemory;
    }
    part->folder = setupFolder;
    part->installed = record;
    if (part->IsInstalledPartVpuOkay()) {
      log::Info(Site(__LINE__), L"SetInstalled: Part package {} is installed.", part->GetFileName(true));
    } else {
      log::Warning(Site(__LINE__), L"SetInstalled : Part package {} was guessed as installed.", part->GetFileName(true));
    }
    part->loaded_installed_version = record.version;

    const std::wstring name = part->GetFileName(true);
    const std::wstring path = files::combine_path(setupFolder, name);
    if (!SignatureHolds(path, nullptr)) {
      status = RunServerAttempts(type, [](std::uint32_t) {}, [&](bool fromMirror) {
        return DownloadFile(name, IsProgramSide(type), fromMirror, false, false, {});
      });
      if (status != 0) continue;
    }
    PkgPart file;
    status = file.Load(path.c_str());
    if (status != 0) {
      log::Error(Site(__LINE__), L"LoadInstalledParts: part file {} was not loaded. Status: {}", name, StatusText(status));
      continue;
    }
    if (!file.script.empty()) callbacks->PkgLoadProductInfo(type, file.script);
    if (!RecordPackages(*this, file, false, setupFolder, part->installed_packages)) {
      log::Error(Site(__LINE__), "LoadInstalledParts: not enough memory.");
      return kNotEnoughMemory;
    }
  }
  return status;
}

std::uint32_t PkgEngine::LoadLatestProdAndParts(const PartRequest& request, bool useUpdateAssistant,
                                                std::wstring& reason) {
  struct Product {
    const wchar_t* file;
    const wchar_t* type;
    int value;
  };
  const Product products[] = {{L"prod-pgm.vpx", L"program", request.programProduct},
                              {L"prod-vps.vpx", L"vps", request.vpsProduct}};
  const bool business = IsBusinessEdition();
  if (business) LogMirrorsStatus(LoadMirrorsDef());
  if (const std::uint32_t status = LoadServersDef(InUpdateMode(), business)) return status;

  const std::wstring folder = GetSourceDir();
  std::uint32_t status = 0;
  for (const Product& product : products) {
    if (product.value == 0) continue;
    // The program side's files go through the version switch, the definitions side's never.
    const bool programSide = std::wstring_view(product.type) == L"program";
    const auto choiceFailed = [&](const wchar_t* what) {
      return [&, what](std::uint32_t failed) {
        log::Error(Site(__LINE__), L"LoadLatestProdAndParts: load servers.def for part '{}'{} has failed. Status: {}",
                   product.type, what, StatusText(failed));
      };
    };
    if (product.value == 3 || (product.value == 1 && InUpdateMode())) {
      status = RunServerAttempts(product.type, choiceFailed(L""), [&](bool fromMirror) {
        const std::uint32_t result = DownloadFile(product.file, programSide, fromMirror, false, false, {});
        if (result != 0) {
          log::Error(Site(__LINE__), L"LoadLatestProdAndParts: download product file '{}' has failed. Status: {}",
                     product.file, StatusText(result));
        }
        return result;
      });
      if (status != 0) return status;
    } else if (product.value == 2) {
      log::Notice(Site(__LINE__), L"LoadLatestProdAndParts: download product VPX '{}' was skipped.", product.file);
    }

    PkgProduct description;
    status = description.Load(files::combine_path(folder, product.file));
    if (status != 0) {
      log::Error(Site(__LINE__), L"LoadLatestProdAndParts: product file '{}' was not loaded. Status: {}", product.file,
                 StatusText(status));
      return status;
    }
    log::Info(Site(__LINE__), L"LoadLatestProdAndParts: product file '{}' was successfully loaded.", product.file);

    PkgUat assistant;
    std::wstring repositoryId;
    const UatRecord& uat = description.uat[0];
    if (useUpdateAssistant && uat.present) {
      const std::wstring path = files::combine_path(folder, uat.name);
      if (!SignatureHolds(path, &uat.signature) && (InUpdateMode() || state.IsOnlineInstaller())) {
        status = RunServerAttempts(product.type, choiceFailed(L" for UAT"), [&](bool fromMirror) {
          std::uint32_t result = 0;
          for (int attempt = 0; attempt < 3; ++attempt) {
            result = DownloadFile(uat.name, programSide, fromMirror, false, false, SignatureBytes(uat.signature));
            if (result == 0) break;
            log::Error(Site(__LINE__), L"LoadLatestProdAndParts: download UAT file '{}' has failed. Status: {}", uat.name,
                       StatusText(result));
          }
          return result;
        });
        if (status != 0) return status;
      }
      if (!SignatureHolds(path, &uat.signature)) {
        log::Error(Site(__LINE__), L"LoadLatestProdAndParts: UAT file '{}' has invalid signature.", uat.name);
        return kPkgInvalidSignature;
      }
      // The assistant checks the bytes it loads against the same signature.
      status = assistant.Load(path, uat.signature);
      if (status != 0) return status;
      repositoryId = ini::read_string(files::combine_path(folder, L"servers.def"), L"servers", L"RepoID", L"");
    }

    for (const auto& [type, records] : description.parts) {
      if (type == L"iex") continue;
      PartCandidates candidates = records;
      if (assistant.IsLoaded()) {
        PartRecord installed;
        installed.type = type;
        installed.version = kUnknownPackedVersion;
        if (callbacks && !state.IsOnlineInstaller() && mode != ModeSfxOnly) callbacks->PkgGetCurrentPartInfo(installed);
        PartRecord first = *candidates.begin();
        if (assistant.UpdateLatestPartInfo(repositoryId, installed, first, reason)) {
          candidates = {first};
        } else if (assistant.UpdateLatestPartInfoSet(candidates)) {
          reason = candidates.begin()->reason;
        }
      }
      const PartRecord latest = *candidates.begin();
      PartInfo* part = FindOrCreatePart(type);
      if (!part) {
        log::Error(Site(__LINE__), "LoadLatestProdAndParts: not enough memory.");
        return kNotEnoughMemory;
      }
      part->folder = folder;
      part->latest = latest;
      if (callbacks) callbacks->PkgSetLatestPartInfo(latest);
      if (!request.partTypes.contains(type)) continue;

      const std::wstring name = part->GetFileName(false);
      const std::wstring path = files::combine_path(folder, name);
      if ((InUpdateMode() || state.IsOnlineInstaller()) && !SignatureHolds(path, &latest.signature)) {
        status = RunServerAttempts(type, [](std::uint32_t) {}, [&](bool fromMirror) {
          return DownloadFile(name, programSide, fromMirror, false, false, SignatureBytes(latest.signature));
        });
        if (status != 0) {
          log::Error(Site(__LINE__), L"LoadLatestProdAndParts: part file {} could not be downloaded. Status: {}", name,
                     StatusText(status));
          return status;
        }
      }
      // Read under the record's signature: the bytes parsed are the part the product names.
      PkgPart file;
      status = file.Load(path.c_str(), &latest.signature);
      if (status != 0) {
        log::Error(Site(__LINE__), L"LoadLatestProdAndParts: part file {} was not loaded. Status: {}", name,
                   StatusText(status));
        continue;
      }
      log::Info(Site(__LINE__), L"LoadLatestProdAndParts: part file {} was successfully loaded.", name);
      if (callbacks && !file.script.empty()) callbacks->PkgLoadProductInfo(type, file.script);
      if (!RecordPackages(*this, file, true, folder, part->latest_packages)) {
        log::Error(Site(__LINE__), "LoadLatestProdAndParts: not enough memory.");
        return kNotEnoughMemory;
      }
    }
    assistant.Unload();
  }
  return status;
}

}  // namespace plx::mervik
