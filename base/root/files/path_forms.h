// Path text rules of the root library: which paths are absolute, the extended-length form ("\\?\" and
// "\\?\UNC\") with separators and dot segments cleaned, the classification of a path's root, trailing
// separators, and appending and removing components. Plain text work over wide strings; results are Windows
// error codes (0 on success) unless a function says otherwise.
//
// Threading: no shared state; every function may be called from any thread on its own arguments.
#pragma once

#include <memory>
#include <string>

#include "platform/base/types.h"

namespace plx::root {

// Kind bits of a path root.
constexpr DWORD kRootUnc = 0x1;             // a UNC server (and share)
constexpr DWORD kRootAbsolute = 0x2;        // the root stands on its own
constexpr DWORD kRootTextFollows = 0x4;     // characters other than separators follow the root
constexpr DWORD kRootShare = 0x8;           // a share name follows the server
constexpr DWORD kRootSeparatorFollows = 0x10;
constexpr DWORD kRootDrive = 0x100;         // a drive letter and colon
constexpr DWORD kRootExtended = 0x200;      // "\\?\"
constexpr DWORD kRootDevice = 0x400;        // "\\.\"
constexpr DWORD kRootExtendedUnc = 0x800;   // "\\?\UNC\" or "\\.\UNC\"
constexpr DWORD kRootVolume = 0x1000;       // "Volume{...}"
constexpr DWORD kRootNtDevice = 0x4000;     // "[GlobalRoot\]Device\[FileDisk\]<name>"

struct PathRoot {
  DWORD length = 0;  // characters of the root
  DWORD kinds = 0;   // the kind bits above
};

// Two leading separators not followed by "?" or "." (UNC), or a drive letter, a colon and a separator.
bool IsAbsolutePath(const wchar_t* path);

// The extended-length form: "\\?\" before a drive-absolute path, "\\?\UNC\" in place of a UNC path's two
// separators, each with the rest normalised; a path already in the "\\?\" or "\\.\" form (backslashes), and
// any other path, is copied unchanged. Null without memory or for a missing path.
std::unique_ptr<wchar_t[]> MakeExtendedPath(const wchar_t* path);

// Normalises `text` in place (it only gets shorter): up to the first "|>" or stream colon, forward slashes
// become backslashes, runs of backslashes one, "." segments go and ".." removes the segment before it,
// never climbing above a drive's root or a UNC path's "server\share". A leading "\\?\", "\\.\" or "\\?\UNC\"
// prefix, or the two separators of a UNC path, are left as they are. Nothing happens for a null text.
void NormalizePath(wchar_t* text);
void NormalizePath(std::wstring& text);

// Classifies the root of `path`. 160 for a missing path or record, 123 for an empty path.
DWORD ParsePathRoot(const wchar_t* path, PathRoot* root);

// Appends `component` (none: nothing) with one backslash between, unless the path is not empty, does not end
// in a backslash and the component begins with one. An empty path takes the component alone. Returns 0.
DWORD AppendPathComponent(std::wstring& path, const wchar_t* component);
// Cuts `path` at its last backslash (run) that has text after it; 0 when it got shorter, 259 otherwise.
DWORD RemoveLastComponent(std::wstring& path);
// Removes trailing separators; a root ending in ":" or "}" keeps exactly one backslash, and a path of
// separators only becomes "\". Returns 0.
DWORD StripTrailingSeparators(std::wstring& path);

// A path beginning with two backslashes, or with a drive, a colon and a separator, comes back as it is;
// others through the system's full-path function. On failure `full` is the input and the error is returned
// (122 when the path grew between the two calls, 8 without memory).
DWORD GetFullPath(const wchar_t* path, std::wstring& full);
// The process's current directory.
DWORD GetCurrentDirectory(std::wstring& directory);

}  // namespace plx::root
