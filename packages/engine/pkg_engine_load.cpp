// The package engine's loading of the installed side (the setup state's part records and the part files of
// the setup folder) and of the latest side (the product files, their update assistant, the latest part
// records and the requested part files), fetching what is missing or invalid.
#include <optional>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/helpers/file_content.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "base/signing/signature_check.h"
#include "framework/exceptions/exceptions.h"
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

bool IsKnown(std::uint32_t version) { return version != 0 && version != kUnknownPackedVersion; }

// What the servers' latest record of a part type is worth against the installed part, the newest record
// seen before and the part of the product's own description.
enum class Verdict { Accepted, Downgrade, Older, Foreign };

struct Judged {
  Verdict verdict = Verdict::Accepted;
  PartRecord latest;
  std::optional<PartRecord> installed;
  std::optional<PartRecord> seen;
  std::wstring ownName;  // the name the installation or the product's own description gives the part
};

Judged Judge(const PartRecord& latest, const std::optional<PartRecord>& installed, const std::optional<PartRecord>& seen,
             const PkgProduct* own) {
  Judged judged{Verdict::Accepted, latest, installed, seen, {}};
  if (installed && !installed->name.empty()) {
    judged.ownName = installed->name;
  } else if (own) {
    if (const auto records = own->parts.find(latest.type); records != own->parts.end() && !records->second.empty()) {
      judged.ownName = records->second.begin()->name;
    }
  }
  if (!judged.ownName.empty() && !platform::iequals(judged.ownName, latest.name)) {
    judged.verdict = Verdict::Foreign;
  } else if (installed && latest.version < installed->version) {
    judged.verdict = Verdict::Downgrade;
  } else if (seen && (latest.version < seen->version || (latest.version == seen->version && latest.time < seen->time))) {
    judged.verdict = Verdict::Older;
  }
  return judged;
}

void LogVerdict(const Judged& judged) {
  const PartRecord& latest = judged.latest;
  switch (judged.verdict) {
    case Verdict::Accepted:
      return;
    case Verdict::Foreign:
      log::Error(Site(__LINE__), L"LoadLatestProdAndParts: part '{}' of the servers is named '{}', not '{}': refused.",
                 latest.type, latest.name, judged.ownName);
      return;
    case Verdict::Downgrade:
      log::Error(Site(__LINE__),
                 L"LoadLatestProdAndParts: part '{}' version {:#x} is below the installed version {:#x}: downgrade "
                 L"refused.",
                 latest.type, latest.version, judged.installed->version);
      return;
    case Verdict::Older:
      log::Error(Site(__LINE__),
                 L"LoadLatestProdAndParts: part '{}' description (version {:#x}, time {}) is older than the newest "
                 L"one seen (version {:#x}, time {}): refused.",
                 latest.type, latest.version, latest.time, judged.seen->version, judged.seen->time);
      return;
  }
}

// The previous product file, to be put back when the one the servers gave is refused.
struct KeptFile {
  std::wstring path;
  std::optional<std::vector<std::uint8_t>> bytes;

  static KeptFile Of(const std::wstring& path) {
    KeptFile kept{path, std::nullopt};
    if (!files::file_exists(path)) return kept;
    try {
      kept.bytes = files::get_file_content(path);
    } catch (const exceptions::detail::base&) {
      // Unreadable: nothing to put back; the refused file is then removed.
    }
    return kept;
  }

  void PutBack() const {
    try {
      if (bytes) {
        files::set_file_content(path, bytes->data(), bytes->size(), files::content_create_always);
      } else {
        files::delete_file(path, 1);
      }
    } catch (const exceptions::detail::base& e) {
      log::Error(Site(__LINE__), L"LoadLatestProdAndParts: the previous '{}' was not put back: {}", path,
                 platform::from_utf8(e.what()));
    }
  }
};

}  // namespace

std::optional<PartRecord> PkgEngine::StateRecord(const std::wstring& type, bool latest) const {
  if (!callbacks || state.IsOnlineInstaller() || mode == ModeSfxOnly) return std::nullopt;
  PartRecord record;
  record.type = type;
  record.version = kUnknownPackedVersion;
  const bool found = latest ? callbacks->PkgGetLatestPartInfo(record) : callbacks->PkgGetCurrentPartInfo(record);
  if (!found || !IsKnown(record.version)) return std::nullopt;
  return record;
}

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
    const std::wstring productPath = files::combine_path(folder, product.file);
    // What the servers give is judged against the installation and the product's own description.
    const bool fromServers = product.value == 3 || (product.value == 1 && InUpdateMode());
    const KeptFile previous = fromServers ? KeptFile::Of(productPath) : KeptFile{};
    std::optional<PkgProduct> own;
    // Judged from the very bytes kept to be put back: one read, checked and parsed.
    if (fromServers && previous.bytes && own.emplace().Load(productPath, *previous.bytes) != 0) own.reset();
    if (fromServers) {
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
    status = description.Load(productPath);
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

    std::vector<PartRecord> latests;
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
      latests.push_back(*candidates.begin());
      latests.back().type = type;
    }
    assistant.Unload();

    // A foreign part refuses the description with the signature's code; an older one (a rollback or a
    // replay) leaves every part of it as it is.
    bool older = false;
    for (const PartRecord& latest : latests) {
      if (!fromServers) break;
      const Judged judged = Judge(latest, StateRecord(latest.type, false), StateRecord(latest.type, true),
                                  own ? &*own : nullptr);
      LogVerdict(judged);
      if (judged.verdict == Verdict::Foreign) {
        previous.PutBack();
        return kPkgInvalidSignature;
      }
      older = older || judged.verdict != Verdict::Accepted;
    }
    if (older) {
      log::Error(Site(__LINE__), L"LoadLatestProdAndParts: product file '{}' refused; its parts stay as they are.",
                 product.file);
      previous.PutBack();
    }

    for (const PartRecord& latest : latests) {
      const std::wstring& type = latest.type;
      PartInfo* part = FindOrCreatePart(type);
      if (!part) {
        log::Error(Site(__LINE__), "LoadLatestProdAndParts: not enough memory.");
        return kNotEnoughMemory;
      }
      part->refused = older;
      if (older) {
        if (const std::optional<PartRecord> installed = StateRecord(type, false)) part->latest = *installed;
        continue;
      }
      part->folder = folder;
      part->latest = latest;
      if (!request.partTypes.contains(type)) continue;
      // Only the requested parts' latest records reach the setup state.
      if (callbacks) callbacks->PkgSetLatestPartInfo(latest);

      const std::wstring name = part->GetFileName(false);
      const std::wstring path = files::combine_path(folder, name);
      if ((InUpdateMode() || state.IsOnlineInstaller()) && !SignatureHolds(path, &latest.signature)) {
        status = RunServerAttempts(type, [](std::uint32_t) {}, [&](bool fromMirror) {
          return DownloadFile(name, programSide, fromMirror, false, false, SignatureBytes(latest.signature),
                              latest.length);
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
  }
  return status;
}

}  // namespace plx::mervik
