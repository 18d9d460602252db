// Code-page conversions (MultiByteToWideChar / WideCharToMultiByte) and the machine's code pages.
//
// Wide text is this build's wchar_t (UTF-32): counts of wide characters are in wchar_t units. Code pages:
// CP_UTF8 (65001), the ANSI and OEM code pages of the machine profile ("ansi_code_page", default 1252;
// "oem_code_page", default 437), and 1252, 437, 20127 (US-ASCII) and 28591 (ISO 8859-1) by number. Other
// code pages fail with ERROR_INVALID_PARAMETER.
//
// Without WC_NO_BEST_FIT_CHARS a character that the code page lacks may be replaced by a similar one (a
// Latin letter without its accent) as Windows' best-fit tables do; with it, and for characters without a
// best fit, the default character ("?" unless one is given) is used and *used_default_char is set.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/base/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_COMPOSITECHECK = 0x00000200;
constexpr DWORD WC_DEFAULTCHAR = 0x00000040;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

UINT WINAPI GetACP();
UINT WINAPI GetOEMCP();

// `length` -1: up to and including the terminator. `size` 0 asks for the needed count. Returns the count
// written (or needed), 0 on failure with ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER,
// ERROR_INVALID_FLAGS or ERROR_NO_UNICODE_TRANSLATION (invalid input under MB_ERR_INVALID_CHARS).
// Invalid UTF-8 without that flag becomes U+FFFD.
int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int length, LPWSTR wide, int size);
// For CP_UTF8 `default_char` and `used_default_char` must be NULL and only
// WC_ERR_INVALID_CHARS is accepted (ERROR_INVALID_PARAMETER / ERROR_INVALID_FLAGS otherwise), as on Windows.
// Lone surrogates become U+FFFD, or fail with ERROR_NO_UNICODE_TRANSLATION under WC_ERR_INVALID_CHARS.
int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int length, LPSTR text, int size,
                               LPCSTR default_char, LPBOOL used_default_char);
