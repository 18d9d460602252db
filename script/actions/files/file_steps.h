// Steps that the file, folder and link actions share: path expansion, the staged file that will replace a
// path, the read-only attribute cleared, and the "src"/"dest" children of the two-path kinds.
//
// Threading: one thread (see action.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "script/actions/action.h"
#include "script/context/contexts.h"

namespace plx::repository::file_steps {

// ExpandPath without a file name: symbols replaced, one trailing backslash dropped.
std::wstring Expand(ActionContext& context, const std::wstring& text);
// The staged file that will be at `path` (by_source false), or the destination the staged file at `path`
// will take (by_source true): the transaction first, then its stores; empty when neither knows one.
std::wstring Pending(ActionContext& context, const std::wstring& path, bool by_source);
// An existing file that is not a folder.
bool IsFile(const std::wstring& path);
bool IsFolder(const std::wstring& path);
// The SHA-256 digest of the file's content; raises plx::exceptions::error when it cannot be read.
std::vector<std::uint8_t> Digest(const std::wstring& path);
// Keeps only the attribute bits 0x3126 (FILE_ATTRIBUTE_NORMAL when none remains); a missing path is left alone.
void ClearReadOnly(const std::wstring& path);
// The error of a move scheduled for the next boot is the caller's; a success marks the context's reboot.
bool MoveFile(ActionContext& context, const std::wstring& from, const wchar_t* to, DWORD flags);

// "src" and "dest" of copy-file, move-file, create-hardlink and create-symlink.
struct TwoPaths {
  std::wstring src;
  std::wstring dest;

  void Load(pugi::xml_node element, const wchar_t* name);
  void Save(pugi::xml_node element) const;
  bool Equals(const TwoPaths& other) const;
};

}  // namespace plx::repository::file_steps
