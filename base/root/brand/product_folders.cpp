#include "base/root/brand/product_folders.h"

#include <cwchar>
#include <cwctype>
#include <mutex>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "base/log/front_end.h"
#include "base/random/random.h"
#include "base/root/brand.h"
#include "base/root/files/file_handles.h"
#include "base/root/files/path_forms.h"
#include "base/root/queries/process_queries.h"
#include "base/root/queries/registry_queries.h"
#include "base/root/root_init.h"
#include "base/root/queries/system_queries.h"
#include "base/root/queries/text_conversion.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "platform/files/file_paths.h"
#include "base/root/root_state.h"
#include "platform/objects/handles.h"
#include "platform/processes/processes.h"
#include "platform/registry/registry.h"
#include "platform/security/security.h"
#include "platform/security/security_descriptors.h"

#define FOLDERS_SITE ::plx::log::LogSite("root", "7C1D52E4", __LINE__)

namespace plx::root {

namespace {

ProductFolderSet folder_set;

constexpr const wchar_t* kProtectedRules = L"O:BAG:BAD:P(A;CIOI;FA;;;SY)(A;CIOI;FA;;;BA)(A;CIOI;FR;;;BU)";
constexpr const wchar_t* kLogRules = L"O:BAG:BAD:(A;CIOI;DTFW;;;BU)";
constexpr const wchar_t* kLowIntegrityRules = L"S:(ML;;NW;;;LW)";
constexpr const wchar_t* kProgramMarkerFile = L"plxCmnOS.dll";
constexpr std::size_t kMaxTemporarySubfolder = 15;

struct subfolder_row {
  const wchar_t* value_name;
  const wchar_t* default_subfolder;  // none: no default
  const wchar_t* access_rules;
  std::wstring ProductFolderSet::*folder;
};
const subfolder_row kSubfolders[] = {
    {L"JournalFolder", L"journal", kProtectedRules, &ProductFolderSet::journal},
    {L"LogFolder", L"log", kLogRules, &ProductFolderSet::log},
    {L"ReportFolder", L"report", kProtectedRules, &ProductFolderSet::report},
    {L"CertificateFile", nullptr, nullptr, &ProductFolderSet::certificate_file},
    {L"ChestFolder", L"chest", kProtectedRules, &ProductFolderSet::chest},
    {L"MovedFolder", L"moved", kProtectedRules, &ProductFolderSet::moved},
    {L"FwDataFolder", L"fw", kProtectedRules, &ProductFolderSet::firewall_data},
};

std::wstring join(const std::wstring& folder, const wchar_t* part) {
  std::wstring result = folder;
  AppendPathComponent(result, part);
  return result;
}

bool is_directory(const std::wstring& path) { return !path.empty() && ProbePath(path.c_str(), 0) == -1; }
bool is_file(const std::wstring& path) { return !path.empty() && ProbePath(path.c_str(), 0) == 1; }

// The suite's driver is present when its USN tracker device opens; tested once per process.
std::mutex driver_test_lock;
int driver_present = -1;  // -1 not tested yet

bool suite_driver_present() {
  std::lock_guard guard(driver_test_lock);
  if (driver_present < 0) {
    driver_present = 0;
    wchar_t name[17];
    HANDLE device = nullptr;
    if (MakeBrandedName(BrandPrefix(), name, 17, L"USNTracker") && OpenDevice(&device, name) == 0) {
      driver_present = 1;
      CloseHandle(device);
    }
  }
  return driver_present == 1;
}

bool folder_passes(const std::wstring& folder, const wchar_t* const* required_files, int check_count,
                   const wchar_t* access_rules) {
  if (folder.empty()) return false;
  if (check_count > 0) {
    for (int i = 0; i < check_count; ++i) {
      if (!required_files || !required_files[i] || !is_file(join(folder, required_files[i]))) return false;
    }
    return true;
  }
  if (check_count == -1 && !is_directory(folder)) CreateFolderWithRules(folder.c_str(), access_rules);
  return is_directory(folder);
}

std::wstring read_folder_value(const wchar_t* key_path, const wchar_t* value_name) {
  HKEY key = nullptr;
  if (!key_path || RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_READ | KEY_WOW64_64KEY, &key) != 0) return {};
  std::wstring value;
  const DWORD status = ReadRegistryString(key, value_name, value);
  RegCloseKey(key);
  if (status != 0) return {};
  while (!value.empty() && (value.back() == L' ' || value.back() == L'\t' || value.back() == L'\r' ||
                            value.back() == L'\n')) {
    value.pop_back();
  }
  if (!value.empty()) StripTrailingSeparators(value);
  return value;
}

std::wstring main_program_folder(bool short_form) {
  std::wstring path;
  if (GetModulePath(nullptr, path, short_form) != 0) return {};
  RemoveLastComponent(path);
  return path;
}

std::wstring environment_folder(const wchar_t* name) {
  std::wstring value;
  return GetEnvironmentVariableText(name, value) == 0 ? value : std::wstring();
}

// The integrity level's RID of the process token; 0 when it cannot be read.
DWORD process_integrity_level() {
  HANDLE token = nullptr;
  bool close = false;
  if (OsVersion >= 16) {
    token = GetCurrentProcessToken();
  } else {
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
    close = true;
  }
  BYTE buffer[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE] = {};
  DWORD size = 0;
  const BOOL ok = GetTokenInformation(token, TokenIntegrityLevel, buffer, sizeof(buffer), &size);
  if (close) CloseHandle(token);
  if (!ok) return 0;
  PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
  const UCHAR count = *GetSidSubAuthorityCount(sid);
  return count ? *GetSidSubAuthority(sid, count - 1) : 0;
}

// Processes at medium integrity or above prepare a subfolder that low-integrity processes may write; a
// low-integrity process uses it as its temporary folder.
void prepare_low_integrity_folder(int mode) {
  const DWORD level = process_integrity_level();
  const std::wstring low = join(folder_set.temporary, L"unp_low");
  if (level > 0x1FFF) {
    if ((mode & (kFolderModeNoDevice | kFolderModeLookUpOnly | kFolderModeCreateNothing)) == 0) {
      CreateFolderWithRules(low.c_str(), kLowIntegrityRules);
    }
  } else if (level >= 0x1000 && is_directory(low)) {
    folder_set.temporary = low;
  }
}

bool same_path(std::wstring a, std::wstring b) {
  StripTrailingSeparators(a);
  StripTrailingSeparators(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// A folder in which every user may create folders: the Windows folder's "Temp" or a drive's "Temp".
bool shared_by_all_users(const std::wstring& folder) {
  wchar_t windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length > 0 && length < MAX_PATH && same_path(folder, join(windows, L"Temp"))) return true;
  return folder.size() >= 3 && folder[1] == L':' && same_path(folder.substr(2), L"\\Temp");
}

// An elevated process never takes a temporary folder in a place shared by all users that it did not create
// itself: an ordinary user may have created (or planted) it first. It takes a new name beside it instead,
// created now, or with `create` clear one that does not exist yet.
void take_unshared_temporary_folder(const std::wstring& base, const std::wstring& subfolder, bool create) {
  std::wstring candidate = folder_set.temporary;
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (create ? CreateFolderWithRules(candidate.c_str(), nullptr) == 1 : ProbePath(candidate.c_str(), 0) == 0) {
      if (candidate != folder_set.temporary) {
        log::Warning(FOLDERS_SITE,
                     L"The temporary folder '{}' exists in a folder that every user may write; an elevated "
                     L"process uses '{}' instead.",
                     folder_set.temporary, candidate);
        folder_set.temporary = candidate;
      }
      return;
    }
    // The brand's name with 8 random hexadecimal digits fills the 15 characters a subfolder may have.
    std::wstring name = subfolder.substr(0, kMaxTemporarySubfolder - 8);
    name += fmt::format(L"{:08x}", static_cast<std::uint32_t>(crypto::random_uint64()));
    candidate = join(base, name.c_str());
  }
  log::Warning(FOLDERS_SITE, L"No temporary folder of its own could be made in '{}' for an elevated process.", base);
  folder_set.temporary.clear();
}

void resolve_temporary_folder(int mode) {
  if (!folder_set.temporary.empty()) return;
  ReadFolderSetting(folder_set.temporary, L"TempFolder", ProductRegistryRoot(), nullptr, nullptr, nullptr, 0,
                    nullptr);
  if (!folder_set.temporary.empty()) return;
  std::wstring base = environment_folder(L"TEMP");
  if (base.empty()) base = environment_folder(L"TMP");
  if (base.empty()) GetCurrentDirectory(base);
  std::wstring subfolder = L"_" + std::wstring(BrandWord()) + L"_";
  if (subfolder.size() > kMaxTemporarySubfolder) subfolder.resize(kMaxTemporarySubfolder);
  folder_set.temporary = join(base, subfolder.c_str());
  const bool create = !(mode & kFolderModeCreateNothing);
  if (shared_by_all_users(base) && IsElevatedAdministrator()) {
    take_unshared_temporary_folder(base, subfolder, create);
  } else if (create && !is_directory(folder_set.temporary)) {
    CreateFolderWithRules(folder_set.temporary.c_str(), nullptr);
  }
  if (create && !folder_set.temporary.empty()) prepare_low_integrity_folder(mode);
}

}  // namespace

const ProductFolderSet& ProductFolders() { return folder_set; }

int CreateFolderWithRules(const wchar_t* path, const wchar_t* access_rules) {
  if (!path || !*path) return 0;
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (access_rules && suite_driver_present()) {
    ULONG size = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(access_rules, SDDL_REVISION_1, &descriptor, &size)) {
      return 0;
    }
    if (size > 2048) {
      LocalFree(descriptor);
      return 0;
    }
    attributes.lpSecurityDescriptor = descriptor;
  }
  const DWORD error = CreateDirectory(path, descriptor ? &attributes : nullptr);
  if (descriptor) LocalFree(descriptor);
  if (error == 0) return 1;
  return error == ERROR_ALREADY_EXISTS ? -1 : 0;
}

DWORD ReadFolderSetting(std::wstring& folder, const wchar_t* value_name, const wchar_t* key_path,
                        const wchar_t* fallback, const wchar_t* subfolder, const wchar_t* const* required_files,
                        int check_count, const wchar_t* access_rules) {
  folder = read_folder_value(key_path, value_name);
  if (!folder.empty() && (!subfolder || folder_passes(folder, required_files, check_count, access_rules))) return 0;
  folder.clear();
  if (fallback && *fallback) {
    const std::wstring below = subfolder ? join(fallback, subfolder) : std::wstring(fallback);
    if (folder_passes(below, required_files, check_count, access_rules)) {
      folder = below;
      return 0;
    }
    if (folder_passes(fallback, required_files, check_count, nullptr)) {
      folder = fallback;
      return 0;
    }
  }
  return ERROR_PATH_NOT_FOUND;
}

void ResolveFolders(int mode) {
  resolve_temporary_folder(mode);
  const std::wstring root = ProductRegistryRoot();
  if (folder_set.program.empty()) {
    const wchar_t* const marker[] = {kProgramMarkerFile};
    ReadFolderSetting(folder_set.program, L"ProgramFolder", root.c_str(), main_program_folder(true).c_str(), L"",
                      marker, 1, nullptr);
  }
  if (!folder_set.program.empty() && folder_set.data.empty()) {
    std::wstring storage;
    const bool in_registry = UseRegistryStorage(storage) == 1;
    const wchar_t* const ini[] = {BrandIniFile()};
    ReadFolderSetting(folder_set.data, L"DataFolder", root.c_str(), main_program_folder(false).c_str(), L"data",
                      ini, in_registry ? 0 : 1, nullptr);
  }
  if (folder_set.program.empty() || folder_set.data.empty()) {
    const std::wstring own = main_program_folder(false);
    if (folder_set.program.empty()) folder_set.program = own;
    if (folder_set.data.empty()) folder_set.data = join(own, L"DATA");
  }
  if (folder_set.main_ini.empty()) folder_set.main_ini = join(folder_set.data, BrandIniFile());
}

void ResolveProductFolders(int mode) {
  const std::wstring root = ProductRegistryRoot();
  const int check = (mode & (kFolderModeLookUpOnly | kFolderModeCreateNothing)) == 0 ? -1 : 0;
  for (const subfolder_row& row : kSubfolders) {
    std::wstring& folder = folder_set.*row.folder;
    ReadFolderSetting(folder, row.value_name, root.c_str(), folder_set.data.c_str(), row.default_subfolder,
                      nullptr, check, row.access_rules);
    if (folder.empty() && row.default_subfolder) folder = join(folder_set.data, row.default_subfolder);
  }
  std::string utf8(folder_set.journal.size() * 4 + 1, '\0');
  if (Utf16ToUtf8(folder_set.journal.c_str(), -1, utf8.data(), utf8.size()) == 0) {
    utf8.resize(std::char_traits<char>::length(utf8.c_str()));
    folder_set.journal_utf8 = std::move(utf8);
  }
}

namespace detail {

void reset_settings_storage();

void reset_product_folders() {
  folder_set = {};
  {
    std::lock_guard guard(driver_test_lock);
    driver_present = -1;
  }
  reset_settings_storage();
}

void ResolveOsLayerFolders(int mode) {
  ResolveFolders(mode);
  ResolveProductFolders(mode);
}

}  // namespace detail

}  // namespace plx::root
