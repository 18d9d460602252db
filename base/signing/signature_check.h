// The check of a signed file: finds the footer or text block that carries the file's signature, compares it
// with an expected signature, hashes the signed content as the block's kind prescribes and verifies the
// signature with the built-in keys. Older root-layer style: false on every failure, nothing thrown, nothing
// logged; a read fault is error 30 in the file object and the thread's last error.
//
// Thread safety: reentrant; callers on different threads use separate file objects.
#pragma once

#include <cstdint>

#include "base/generic_file/generic_file.h"
#include "base/signing/signature_kinds.h"
#include "platform/base/types.h"

namespace plx::root {

// Checks a file given by `path`, by an open generic file object (flag 0x1000: `file_object` is a
// CGenericFile*, used as it is and its position moved) or by an open file (`file_object` is a
// FileHandleRecord*, its handle adopted without owning it). A path is opened denying writers, so that the
// content verified is the content hashed; a caller that goes on to use the file's content opens it so itself (OpenForSignatureCheck) and
// passes the object. `expected` (optional) must equal the found signature bytes (16, 64 or 40 of them by the
// mode). `signature` (optional, with a non-zero `*signature_size`) receives the found signature and the size
// becomes its length. `key_number` receives the key that verified, on failure the last one tried; it is left
// alone when the verified-file cache vouches for the file (flag 0x10 or 0x20000: an unchanged file that was
// verified before and still carries a block of an accepted kind and the expected signature skips hashing
// and verification).
bool DSA_FileVerifyWithSigCompare(const wchar_t* path, const BYTE* expected, void* file_object, DWORD flags,
                                  int* key_number, BYTE* signature, DWORD* signature_size);
bool DSA_FileVerify(const wchar_t* path, DWORD flags, int* key_number);
// The check of a memory block (flag 0x1000 added).
bool DSA_MemoryVerify(const void* data, DWORD length, DWORD flags);

// Opens `path` for a check and for reading afterwards: read access, sharing reading only.
DWORD OpenForSignatureCheck(CGenericFile& file, const wchar_t* path);

struct signature_block_result {
  BYTE signature[k_max_signature_size];
  ULONGLONG offset;
  int kind;
  bool cached;
  bool paired;
};

// Locates the block of an open file object. With `want_signature` false a verified-file cache hit would end the
// search at once (kind unknown, -1).
bool find_signature_block(CGenericFile& file, DWORD flags, bool want_signature, signature_block_result& result);

}  // namespace plx::root
