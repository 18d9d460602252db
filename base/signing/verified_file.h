// The content of a signed file, read once and verified as read: the signature check and every later use see
// the same bytes, so a file swapped or rewritten after the check cannot be used in place of the one checked.
//
// Threading: stateless, any thread; the test hook is set before the threads that read start and cleared after.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/generic_file/generic_file.h"
#include "platform/base/types.h"

namespace plx::root {

// Opens `path` denying writers and reads it whole: 0, or the open's or read's code (ERROR_FILE_TOO_LARGE
// beyond 4 GiB).
DWORD ReadFileForSignatureCheck(const std::wstring& path, std::vector<std::uint8_t>& bytes);
// The same through `file`, which stays open after the call (denying writers, renames and deletion) for a
// caller that goes on to use the file by its path.
DWORD ReadFileForSignatureCheck(const std::wstring& path, CGenericFile& file, std::vector<std::uint8_t>& bytes);

// Opens `path` denying writers, reads it whole and verifies the bytes read with the signature check's flags
// (mode 2 for descriptions and packages), comparing with `expected` when given. 0 with the verified bytes,
// ERROR_FILE_NOT_FOUND for no file, the open's or read's code, or ERROR_INVALID_DATA for a failed check.
DWORD ReadVerifiedFile(const std::wstring& path, const std::uint8_t* expected, DWORD flags,
                       std::vector<std::uint8_t>& bytes);
// The same through `file`, which stays open after the call as ReadFileForSignatureCheck leaves it: the file
// by its path is then the file checked for as long as `file` is open.
DWORD ReadVerifiedFile(const std::wstring& path, const std::uint8_t* expected, DWORD flags, CGenericFile& file,
                       std::vector<std::uint8_t>& bytes);
// The check of ReadVerifiedFile over bytes already in memory (an unpacked form, say): 0 or ERROR_INVALID_DATA.
DWORD VerifyContent(const std::vector<std::uint8_t>& bytes, const std::uint8_t* expected, DWORD flags);

// Runs between the check and the return of ReadVerifiedFile (and of a held file's check) with the path: a
// test swaps the file there.
void SetAfterVerifyHookForTests(std::function<void(const std::wstring&)> hook);

namespace detail {
void RunAfterVerifyHook(const std::wstring& path);
}  // namespace detail

}  // namespace plx::root
