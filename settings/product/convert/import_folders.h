// The two scratch folders of a settings import below the engine's temporary folder: the unpacked archive and
// the staged default copies. Each is made new for the import, writable only by SYSTEM and the
// Administrators (users read), so that nobody else can plant or swap a file the import then copies into the
// product's folders; whatever a previous import or someone else left at its name goes first, a link as the
// link itself, never what it points to.
//
// Threading: the caller's thread; the folders belong to the one import that runs at a time.
#pragma once

#include <string>

namespace plx::projects::dorad::settings_convert {

// `folder`, "ImexArchive".
std::wstring GetStagingFolder(const std::wstring& folder);

// Removes what is at `path` (a file, a link, a folder tree without following its links), then creates the
// folder anew with the access list above, its missing parents with the default one. False with the
// system's error as the last error when it cannot be made new (a folder someone made in between included).
bool MakeImportFolder(const std::wstring& path);
// Removes what is at `path` as MakeImportFolder does; true when nothing is left there.
bool RemoveImportFolderTree(const std::wstring& path);

// Removes the folder at the end of its scope, on every way out.
class ImportFolderGuard {
 public:
  explicit ImportFolderGuard(std::wstring path) : path_(std::move(path)) {}
  ~ImportFolderGuard() { RemoveImportFolderTree(path_); }
  ImportFolderGuard(const ImportFolderGuard&) = delete;
  ImportFolderGuard& operator=(const ImportFolderGuard&) = delete;

 private:
  std::wstring path_;
};

}  // namespace plx::projects::dorad::settings_convert
