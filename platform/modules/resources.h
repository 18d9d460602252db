// Resources of modules and image files: FindResource and friends, string tables and version information.
//
// Resources are read from PE32/PE32+ files (their resource directory) and from our ELF modules (the
// .plxrsrc blob that plx_add_resources links in; see docs/formats/resources.md). A module's resources are
// read from its file once and stay valid until the module is freed. Text is returned as wide text of this
// build; lengths are in its characters.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/modules/modules.h"
#include "platform/base/types.h"

// Resource types by number; other types are named by text ("HTML_IMG"), which FindResourceW matches without
// regard to case.
#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_DLGINCLUDE MAKEINTRESOURCEW(17)
#define RT_PLUGPLAY MAKEINTRESOURCEW(19)
#define RT_VXD MAKEINTRESOURCEW(20)
#define RT_ANICURSOR MAKEINTRESOURCEW(21)
#define RT_ANIICON MAKEINTRESOURCEW(22)
#define RT_HTML MAKEINTRESOURCEW(23)
#define RT_MANIFEST MAKEINTRESOURCEW(24)
constexpr WORD VS_VERSION_INFO = 1;

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_NEUTRAL = 0x00;
inline WORD MAKELANGID(WORD primary, WORD sub) { return static_cast<WORD>((sub << 10) | primary); }

// Language 0 (neutral) picks by Windows' fallback order (the thread's UI language, its primary language,
// neutral, the default ids, English, then any); any other language must match exactly.
HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC WINAPI FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);

// Copies string `id` into the buffer (truncated to size - 1 characters, terminated) and returns its length.
// With size 0, stores a read-only pointer to the string (not terminated) at *buffer and returns its length.
int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

// The size of the block GetFileVersionInfoW fills: the VS_VERSIONINFO resource plus room for its strings as
// wide text of this build. 0 with the last error when the file has none.
DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR file_name, LPDWORD handle);
// Fails with ERROR_INSUFFICIENT_BUFFER when `size` is smaller than GetFileVersionInfoSizeW said.
BOOL WINAPI GetFileVersionInfoW(LPCWSTR file_name, DWORD handle, DWORD size, LPVOID data);
// "\" gives the VS_FIXEDFILEINFO (length in bytes), "\VarFileInfo\Translation" the language and code page
// pairs (bytes), "\StringFileInfo\<lang><cp>\<Name>" a terminated wide string (length in characters,
// terminator included). Keys compare case-insensitively.
BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR sub_block, LPVOID* buffer, UINT* length);

// Obsolete: loaded resources stay mapped with their module; nothing to free (returns FALSE, as Windows does).
BOOL WINAPI FreeResource(HGLOBAL data);
