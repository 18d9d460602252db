// The clean-up of the Windows Installer registrations of the maker's business management products: the
// clean-up tool the engine carries is written into a new folder that only SYSTEM and the administrators can
// write, run there once per related product and removed again, so that no other user can swap the program
// the elevated engine starts.
#include <string>
#include <vector>

#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "engine/entry/engine_entry.h"
#include "engine/exports/custom_actions.h"
#include "engine/exports/maker_registrations.h"
#include "net/download/small_services/small_services.h"
#include "platform/security/file_security.h"
#include "platform/services/installer.h"
#include "platform/windows.h"
#include "system/processes/launch/process_launcher.h"

namespace plx::mervik::exports {

namespace {

// Full control for SYSTEM and the administrators, reading and running for users; not inherited from above.
constexpr const wchar_t* kPrivateFolderSddl = L"O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";
constexpr int kFolderAttempts = 100;

std::vector<std::wstring> RelatedProducts() {
  std::vector<std::wstring> products;
  for (const wchar_t* upgrade_code : kBusinessUpgradeCodes) {
    for (DWORD index = 0;; ++index) {
      wchar_t product[39] = {};
      if (MsiEnumRelatedProductsW(upgrade_code, 0, index, product) != ERROR_SUCCESS) break;
      products.emplace_back(product);
    }
  }
  return products;
}

bool Protect(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present) return false;
  std::wstring name = path;
  return SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                               dacl, nullptr) == ERROR_SUCCESS;
}

// A folder below `parent` that did not exist before (an existing one, whoever made it, is never used),
// created with the private descriptor; empty when none could be made.
std::wstring CreatePrivateFolder(const std::wstring& parent, PSECURITY_DESCRIPTOR descriptor) {
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  const DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    wchar_t name[32] = {};
    std::swprintf(name, 32, L"plxmz%08x", static_cast<unsigned>(seed + static_cast<DWORD>(attempt) * 0x9E3779B9u));
    const std::wstring folder = files::combine_path(parent, name);
    if (CreateDirectoryW(folder.c_str(), &security)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

}  // namespace

void WINAPI AcsClearMsiFromQozAndFmw(HWND, HINSTANCE, LPSTR, int) {
  const std::vector<std::wstring> products = RelatedProducts();
  const HMODULE engine = EngineModuleBase();
  wchar_t engine_path[MAX_PATH] = {};
  if (!GetModuleFileNameW(engine, engine_path, MAX_PATH)) return;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateFolderSddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return;
  }
  const std::wstring folder = CreatePrivateFolder(files::get_parent_directory(engine_path), descriptor);
  if (!folder.empty()) {
    const std::wstring tool = files::combine_path(folder, L"MsiZap.exe");
    // The tool gets the folder's descriptor itself, so that it does not depend on inheritance.
    if (downloader::WriteResourceToFile(engine, tool.c_str()) && Protect(tool, descriptor)) {
      for (const std::wstring& product : products) {
        systools::RunProcessAndWait(L"\"" + tool + L"\" TW! " + product, false, INFINITE);
      }
    }
    files::delete_file(tool, 1);
    RemoveDirectoryW(folder.c_str());
  }
  LocalFree(descriptor);
}

}  // namespace plx::mervik::exports
