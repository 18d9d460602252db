// The shell's association queries (shlwapi): the command line a class (a file extension's or a protocol's,
// such as "http") runs for a verb, as the merged classes root holds it, the user's classes over the machine's.
//
// Thread safety: any thread.
#pragma once

#include "platform/base/types.h"

using ASSOCF = DWORD;
constexpr ASSOCF ASSOCF_NONE = 0;

enum ASSOCSTR : int {
  ASSOCSTR_COMMAND = 1,
};

// Only ASSOCF_NONE and ASSOCSTR_COMMAND (else E_INVALIDARG); a null verb is "open". `out_chars` holds the
// buffer's size in characters and receives the length with the terminator: a null `out` answers S_FALSE with
// the length needed, a buffer too short E_POINTER with it; a class or verb without a command answers
// HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION). REG_EXPAND_SZ commands come expanded.
HRESULT WINAPI AssocQueryStringW(ASSOCF flags, ASSOCSTR str, LPCWSTR assoc, LPCWSTR extra, LPWSTR out,
                                 DWORD* out_chars);
