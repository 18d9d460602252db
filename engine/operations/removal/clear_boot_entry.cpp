// The clear tool's boot entry and RunOnce registration (see MervikProcess::BootEntryClearCreate and
// boot_entry_identifier.h): bcdedit.exe runs of the system folder with redirection off, the "Clear_NewGuid" value
// below the product's persistent-storage key and the signed copy of the parent below the Windows temporary
// folder.
#include "engine/operations/removal/boot_entry_identifier.h"

#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/fs_redirection.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "base/root/queries/process_queries.h"
#include "base/signing/file_signature.h"
#include "engine/process/mervik_process.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "script/command_line/command_line.h"
#include "settings/product_paths/product_paths.h"
#include "system/processes/launch/process_launcher.h"
#include "system/processes/processes.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("clear", "3755835F", __LINE__);

constexpr wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr wchar_t kNewGuidValue[] = L"Clear_NewGuid";
// The setup programs' signers of both brands.
constexpr std::uint32_t kToolSigners = 18;
// Only SYSTEM and Administrators write the copy's folder; users may run what is in it.
constexpr wchar_t kCopyFolderSddl[] = L"O:BAG:BAD:P(A;CIOI;FA;;;SY)(A;CIOI;FA;;;BA)(A;CIOI;FRFX;;;BU)";
constexpr int kNotAvailable = 2;

std::wstring RunOnceName() { return L"*" + branding::GetThisProduct().prefix + L"Clear"; }

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    throw exceptions::error(kNotAvailable, "The system folder cannot be read.");
  }
  return std::wstring(folder, length);
}

struct EditorRun {
  DWORD status = 0;
  std::string output;
};

// Hidden, waited for; the caller holds the redirection guard.
EditorRun RunEditor(const std::wstring& system, const std::wstring& arguments) {
  systools::ProcessLauncher launcher(L"\"" + system + L"\\bcdedit.exe\" " + arguments);
  std::vector<char> output;
  launcher.CreatePipes(output);
  EditorRun run;
  run.status = launcher.Start();
  run.output.assign(output.begin(), output.end());
  return run;
}

void LogRun(const std::wstring& system, const std::wstring& arguments, DWORD status) {
  log::Info(kSite, L"'\"{}\\bcdedit.exe\" {}' status {}", system, arguments, status);
}

// The copy of the parent program and the parent's command line retargeted to it; every output stays empty
// from the first that cannot be had on.
struct ParentCopy {
  std::wstring copy_path;
  std::wstring command_line;
  std::wstring parent_image;
};

ParentCopy GetParentTempCopy() {
  ParentCopy result;
  try {
    DWORD parent = 0;
    wchar_t* text = nullptr;
    if (root::GetParentProcessId(GetCurrentProcessId(), &parent) != 0 ||
        root::GetProcessCommandLine(parent, &text) != 0 || !text) {
      throw exceptions::error(kNotAvailable, "The parent's command line cannot be read.");
    }
    CommandLine command_line;
    command_line.Parse(text, true);
    root::FreeProcessCommandLine(text);
    wchar_t windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) throw exceptions::error(kNotAvailable, "The Windows folder cannot be read.");
    result.parent_image = systools::GetProcessImagePath(parent);
    const std::wstring name = files::get_file_name(command_line.program_path().value_or(L""));
    const std::wstring copy = std::wstring(windows, length) + L"\\Temp\\" + branding::GetThisProduct().prefix +
                              L"Clear\\" + name;
    // A path that does not fit the Windows path limit names no copy.
    if (name.empty() || copy.size() >= MAX_PATH) {
      log::Error(kSite, L"The copy of '{}' does not fit below the Windows temporary folder.", name);
      return result;
    }
    result.copy_path = copy;
    command_line.SetProgramPath(copy);
    result.command_line = command_line.ToString(true);
  } catch (const exceptions::detail::base& e) {
    log::Error(kSite, "{}", e.what());
  }
  return result;
}

// A new folder that nobody else could have prepared: an existing one is removed first.
bool CreateCopyFolder(const std::wstring& folder) {
  files::remove_directory(true, folder, false, 1);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kCopyFolderSddl, SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  const bool created = CreateDirectoryW(folder.c_str(), &attributes) != FALSE;
  LocalFree(descriptor);
  return created;
}

}  // namespace

bool MervikProcess::BootEntryClearCreate() {
  try {
    const files::fs_redirection_auto redirection;
    const std::wstring system = SystemFolder();
    LogRun(system, L"/v", RunEditor(system, L"/v").status);
    const std::wstring copy = L"/copy {current} /d \"" + branding::GetThisVavovoravName() + L" Clear Uninstall\"";
    const EditorRun copied = RunEditor(system, copy);
    LogRun(system, copy, copied.status);
    const std::optional<std::string> found = ParseNewBootEntryIdentifier(copied.output);
    if (!found) {
      // Nothing is set on the current entry: it would boot into Safe Mode for good.
      log::Fatal(kSite, "sscanf has failed to search newly created guid!");
      RunOnceClearRemove();
      return false;
    }
    const std::wstring& key = ProductPersistentStorageName();
    const bool written = registry::set_string_utf8(HKEY_CLASSES_ROOT, key.c_str(), kNewGuidValue, found->c_str());
    log::Info(kSite, "'HKEY_CLASSES_ROOT\\{}\\Clear_NewGuid={}' write status {},{}", platform::to_utf8(key), *found,
              written, GetLastError());
    const std::wstring identifier = platform::from_utf8(*found);
    for (const std::wstring& arguments : {L"/set " + identifier + L" safeboot network", L"/bootsequence " + identifier}) {
      LogRun(system, arguments, RunEditor(system, arguments).status);
    }
    return true;
  } catch (const exceptions::detail::base& e) {
    log::Fatal(kSite, "{}", e.what());
    return false;
  }
}

void MervikProcess::BootEntryClearDelete() {
  try {
    const std::wstring& key = ProductPersistentStorageName();
    std::wstring identifier;
    // The value is read back onto an elevated command line: only an identifier's form is taken.
    if (registry::get_string(HKEY_CLASSES_ROOT, key.c_str(), kNewGuidValue, identifier) &&
        IsBootEntryIdentifier(identifier)) {
      const files::fs_redirection_auto redirection;
      const std::wstring system = SystemFolder();
      const std::wstring arguments = L"/delete " + identifier;
      LogRun(system, arguments, RunEditor(system, arguments).status);
      registry::delete_value(HKEY_CLASSES_ROOT, key.c_str(), kNewGuidValue);
      return;
    }
    log::Error(kSite, L"'HKEY_CLASSES_ROOT\\{}\\Clear_NewGuid' read has failed with code {}", key, GetLastError());
    const files::fs_redirection_auto redirection;
    const std::wstring system = SystemFolder();
    LogRun(system, L"/deletevalue safeboot", RunEditor(system, L"/deletevalue safeboot").status);
  } catch (const exceptions::detail::base& e) {
    log::Fatal(kSite, "{}", e.what());
  }
}

bool MervikProcess::RunOnceClearAdd() {
  const ParentCopy parent = GetParentTempCopy();
  if (parent.copy_path.empty() || parent.command_line.empty() || parent.parent_image.empty()) return false;
  // What RunOnce starts elevated is a signed tool: the parent is checked first, the copy where it will run.
  if (!root::VerifyFileSignature(parent.parent_image, kToolSigners)) {
    log::Error(kSite, L"'{}' is not a signed tool: it is not registered.", parent.parent_image);
    return false;
  }
  if (!CreateCopyFolder(files::get_parent_directory(parent.copy_path))) {
    log::Error(kSite, L"The folder of '{}' cannot be created: {}", parent.copy_path, GetLastError());
    return false;
  }
  if (!files::copy_file(parent.parent_image, parent.copy_path, true, 5)) {
    log::Error(kSite, L"'{}' cannot be copied to '{}': {}", parent.parent_image, parent.copy_path, GetLastError());
    return false;
  }
  if (!root::VerifyFileSignature(parent.copy_path, kToolSigners)) {
    log::Error(kSite, L"The copy '{}' is not signed: it is not registered.", parent.copy_path);
    files::delete_file(parent.copy_path, 1);
    return false;
  }
  return registry::set_string(HKEY_LOCAL_MACHINE, kRunOnceKey, RunOnceName().c_str(), parent.command_line.c_str(),
                              REG_SZ);
}

void MervikProcess::RunOnceClearRemove() {
  registry::delete_value(HKEY_LOCAL_MACHINE, kRunOnceKey, RunOnceName().c_str());
  const ParentCopy parent = GetParentTempCopy();
  if (parent.copy_path.empty()) return;
  const std::wstring folder = files::get_parent_directory(parent.copy_path);
  // The copy that started the engine cannot go while it runs: it goes, with its folder, at the next boot.
  if (platform::iequals(parent.copy_path, parent.parent_image)) {
    MoveFileExW(parent.copy_path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return;
  }
  files::delete_file(parent.copy_path, 1);
  RemoveDirectoryW(folder.c_str());
}

}  // namespace plx::mervik
