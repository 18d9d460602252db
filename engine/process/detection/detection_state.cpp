// The guesses that complete a setup state read at detection, and the state of a Lumic build (see
// detection_steps.h).
#include <exception>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/directories/directory_enum.h"
#include "base/files/paths/path_names.h"
#include "base/helpers/file_content.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "engine/process/detection/detection_guesses.h"
#include "engine/process/detection/detection_steps.h"
#include "products/identity/this_product.h"

namespace plx::mervik {

namespace {

log::LogSite site(int line) { return log::LogSite("mervik", "3D9A41E7", line); }

struct GuessedPart {
  const wchar_t* part;
  const wchar_t* name;
};
constexpr GuessedPart kGuessedParts[] = {{L"program", L"prg_qis"}, {L"setup", L"setup_qis"}, {L"vps", L"vps_windows"}};

// The highest number of the setup folder's part files "part-<file_part>-*.vpx"; 0 when none matches or the
// folder cannot be listed. Each better number than `best` is logged as a guess of `part`.
std::uint32_t GuessFromPartFiles(const std::wstring& part, const std::wstring& file_part,
                                 const std::wstring& setup_folder, std::uint32_t best) {
  std::vector<std::wstring> paths;
  try {
    files::enum_directory(setup_folder, paths, L"part-" + file_part + L"-*.vpx", false, true);
  } catch (const std::exception&) {
    return best;
  }
  for (const std::wstring& path : paths) {
    const std::uint32_t found = VersionFromPartFile(file_part, path.substr(path.find_last_of(L'\\') + 1));
    if (found > best) {
      best = found;
      log::Warning(site(__LINE__), L"DetectInstalledDorad: current version of part '{}' was guessed as '{:x}'", part,
                   best);
    }
  }
  return best;
}

// A version for a part record whose version is unknown; 0 when nothing tells it.
std::uint32_t GuessPartVersion(const std::wstring& part, const std::wstring& name,
                               const InstalledProductFolders& folders) {
  if (part == L"vps") {
    const std::wstring defs = files::combine_path(folders.program_folder, L"defs\\plxdefs.ini");
    if (const std::uint32_t version = VersionFromDefinitions(ini::read_string(defs, L"Definitions", L"Latest", L""))) {
      log::Warning(site(__LINE__),
                   L"DetectInstalledDorad: current version of part '{}' was guessed as '{:x}' from plxdefs.ini", part,
                   version);
      return version;
    }
  } else if (const std::uint32_t version =
                 VersionFromText(folders.version, static_cast<std::uint32_t>(folders.setup_version))) {
    log::Warning(site(__LINE__), L"DetectInstalledDorad: current version of part '{}' was guessed as '{:x}'", part,
                 version);
    return version;
  }
  // The part files are named after the part's name ("part-" + name + "-" + version); the files named after
  // the part's type are looked for too.
  const std::uint32_t by_type = GuessFromPartFiles(part, part, folders.setup_folder, 0);
  return name == part ? by_type : GuessFromPartFiles(part, name, folders.setup_folder, by_type);
}

}  // namespace

std::int32_t GuessEdition(branding::Brand brand, const std::wstring& program_folder) {
  const auto present = [&](const wchar_t* name) { return files::file_exists(files::combine_path(program_folder, name)); };
  if (brand == branding::Brand::xal) return present(L"QfwServ.exe") ? 16 : 15;
  if (present(L"kccavsvc.exe")) return 14;
  return present(L"QfwServ.exe") ? 12 : 1;
}

bool GuessMissingSetupState(SetupIni& ini, const InstalledProductFolders& folders, branding::Brand brand) {
  bool changed = false;
  for (const GuessedPart& guessed : kGuessedParts) {
    PartVersion record;
    if (!ini.GetPartInfo(guessed.part, record)) record = {};
    if (record.name.empty()) {
      record.name = guessed.name;
      changed = true;
      log::Warning(site(__LINE__), L"DetectInstalledDorad: name of part '{}' was guessed as '{}'", guessed.part,
                   record.name);
    }
    if (!IsKnownVersion(static_cast<std::uint32_t>(record.version))) {
      const std::uint32_t version = GuessPartVersion(guessed.part, record.name, folders);
      record.version = static_cast<std::int32_t>(version);
      if (version != 0) changed = true;
    }
    ini.parts[guessed.part].current = record;
  }
  if (ini.product_id.empty()) {
    ini.product_id = L"qis";
    changed = true;
    log::Warning(site(__LINE__), "DetectInstalledDorad: product ID was guessed as 'qis'");
  }
  const std::int32_t edition = ini.real_edition != -1 ? ini.real_edition : ini.edition;
  if (edition < 1 || edition > 33) {
    ini.edition = GuessEdition(brand, folders.program_folder);
    ini.real_edition = -1;
    changed = true;
    log::Warning(site(__LINE__), "DetectInstalledDorad: edition was guessed as '{}'", ini.edition);
  }
  return changed;
}

bool HasFewComponents(const SetupIni& ini) {
  const auto program = ini.parts.find(L"program");
  if (program != ini.parts.end() && program->second.groups.size() >= 10) return false;
  log::Warning(site(__LINE__),
               "DetectInstalledDorad: there are few components in product state (no merging with it during repair or "
               "update)");
  return true;
}

void LoadLumicSetupState(SetupIni& ini, MervikState& state, LocalStorage* storage, const std::wstring& setup_folder) {
  log::Notice(site(__LINE__), "DetectInstalledDorad: lumic build - loading product state from it!");
  ini.SetSetupFolder(setup_folder, false);
  const branding::ThisProductInfo& product = branding::GetThisProduct();
  const std::wstring key = product.brand == branding::Brand::xal ? L"xal-av" : L"dorad-av";
  const std::wstring lumic_ini = state.mSymbols.ExpandPath(L"%RWCOMPANYPATH%", (L"lumic\\" + key + L"\\lumic.ini").c_str());
  ini.edition = ini::read_int(lumic_ini, key + L".product", L"Edition", 0);
  ini.guid_created = ini::read_int64(lumic_ini, key, L"install_guid_created");
  ini.guid = ini::read_string(lumic_ini, key, L"install_guid", L"");

  const std::wstring info = state.mSymbols.ExpandPath(
      L"%COMMONPRGFILES64%", (product.company_name + L"\\lumic\\" + key + L"\\product-info.xml").c_str());
  std::vector<std::uint8_t> document;
  try {
    document = files::get_file_content(info);
  } catch (const std::exception&) {
    return;  // no file: the version stays as it was
  }
  const std::uint32_t version = VersionFromProductInfo(document);
  if (storage && version != 0) storage->installed_version = version;
}

}  // namespace plx::mervik
