#include "settings/product/convert/import_folders.h"

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "platform/windows.h"

namespace plx::projects::dorad::settings_convert {

namespace {

// Only SYSTEM and Administrators write; users read, as the sibling products of a user's session read
// their files in place.
constexpr wchar_t kImportFolderSddl[] = L"O:BAG:BAD:P(A;CIOI;FA;;;SY)(A;CIOI;FA;;;BA)(A;CIOI;FRFX;;;BU)";

}  // namespace

std::wstring GetStagingFolder(const std::wstring& folder) { return files::CombinePath(folder, L"ImexArchive"); }

bool RemoveImportFolderTree(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  const bool directory = attributes & FILE_ATTRIBUTE_DIRECTORY;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL | (directory ? FILE_ATTRIBUTE_DIRECTORY : 0));
    return directory ? RemoveDirectoryW(path.c_str()) != FALSE : DeleteFileW(path.c_str()) != FALSE;
  }
  if (!directory) return files::delete_file(path, 1);
  return files::remove_directory(true, path, false, 1);
}

bool MakeImportFolder(const std::wstring& path) {
  if (!RemoveImportFolderTree(path)) return false;
  const std::wstring parent = files::get_parent_directory(path);
  if (!parent.empty() && !files::create_directories(parent)) return false;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kImportFolderSddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  // Never an existing folder: one made between the removal and here is not ours.
  const BOOL made = CreateDirectoryW(path.c_str(), &attributes);
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(made ? ERROR_SUCCESS : error);
  return made != FALSE;
}

}  // namespace plx::projects::dorad::settings_convert
