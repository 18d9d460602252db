#include "base/signing/signature_check.h"

#include <cstring>
#include <memory>
#include <new>

#include "base/signature/signature_verification.h"
#include "base/signing/block_search.h"
#include "base/signing/content_hash.h"
#include "base/signing/file_block_source.h"
#include "base/signing/key_order.h"
#include "base/signing/verified_cache.h"
#include "platform/windows.h"

namespace plx::root {
namespace {

constexpr ULONGLONG k_largest_content = 0xFFFFFFFFull;

// Fails the check with `error` as the thread's last error.
bool refuse(DWORD error) {
  SetLastError(error);
  return false;
}

// The signed content [0, length) as memory: a view of the object, or a copy read into `buffer`.
const BYTE* signed_content(CGenericFile& file, ULONGLONG length, bool read_into_memory,
                           std::unique_ptr<BYTE[]>& buffer, bool& mapped) {
  static const BYTE nothing = 0;
  if (length == 0) return &nothing;
  if (read_into_memory && !file.IsMemoryBlock() && !file.IsMapped()) {
    buffer.reset(new (std::nothrow) BYTE[length]);
    if (!buffer) {
      file.SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (!file.ReadAt(0, 0, buffer.get(), DWORD(length))) {
      file.SetLastError(ERROR_READ_FAULT);
      return nullptr;
    }
    return buffer.get();
  }
  if (!file.IsMemoryBlock() && !file.IsMapped() && file.SetWindowSize(length) != ERROR_SUCCESS) return nullptr;
  if (!file.Map(0, 0)) return nullptr;
  mapped = true;
  const BYTE* view = file.GetView(DWORD(length));
  if (view && !file.IsMemoryBlock()) {
    const CGenericFile::range content{0, length};
    file.Prefetch(&content, 1);
  }
  return view;
}

}  // namespace

DWORD OpenForSignatureCheck(CGenericFile& file, const wchar_t* path) {
  file.SetPath(path ? path : L"");
  return file.Open(CGenericFile::access_read, 0, false, 0);
}

bool find_signature_block(CGenericFile& file, DWORD flags, bool want_signature, signature_block_result& result) {
  std::memset(&result, 0, sizeof result);
  result.kind = -1;
  result.cached = cache_wanted(flags) && is_marked_verified(file);
  if (result.cached && !want_signature) return true;
  file_block_source source(file);
  found_block found;
  if (!locate_in_tail(source, flags, found)) return false;
  std::memcpy(result.signature, found.signature.data(), sizeof result.signature);
  result.offset = found.offset;
  result.kind = found.kind;
  result.paired = found.paired;
  return true;
}

bool DSA_FileVerifyWithSigCompare(const wchar_t* path, const BYTE* expected, void* file_object, DWORD flags,
                                  int* key_number, BYTE* signature, DWORD* signature_size) {
  DWORD mode = flags & verify_flags::mode_mask;
  if (mode == 0 && !(flags & verify_flags::accept_unverified)) return true;

  CGenericFile own;
  CGenericFile* file = &own;
  if (flags & verify_flags::file_object_as_is) {
    file = static_cast<CGenericFile*>(file_object);
    if (!file) return refuse(ERROR_INVALID_PARAMETER);
  } else if (file_object) {
    const DWORD error = own.AttachHandle(static_cast<const FileHandleRecord*>(file_object));
    if (error != ERROR_SUCCESS) return refuse(error);
  } else {
    if (!path) return refuse(ERROR_INVALID_PARAMETER);
    const DWORD error = OpenForSignatureCheck(own, path);
    if (error != ERROR_SUCCESS) return refuse(error);
  }

  // The block is located even for a file the cache knows: its kind and signature still decide below.
  signature_block_result block;
  if (!find_signature_block(*file, flags, true, block)) {
    return refuse(file->LastError() == ERROR_READ_FAULT ? ERROR_READ_FAULT : ERROR_INVALID_DATA);
  }
  mode = raised_mode(mode, block.kind);
  const DWORD reported = reported_signature_size(mode, block.kind);
  if (signature && signature_size && *signature_size != 0) {
    std::memcpy(signature, block.signature, std::min(*signature_size, reported));
    *signature_size = reported;
  }
  // A cache hit stands for the signature's verification only: the mode, the kind and the expected
  // signature still decide.
  if (!mode_accepts(mode, block.kind)) return refuse(ERROR_INVALID_DATA);
  if (expected && std::memcmp(expected, block.signature, reported) != 0) return refuse(ERROR_INVALID_DATA);
  if (block.cached || (flags & verify_flags::locate_only)) return true;
  if (block.offset > k_largest_content) return refuse(ERROR_FILE_TOO_LARGE);

  std::unique_ptr<BYTE[]> buffer;
  bool mapped = false;
  const BYTE* content =
      signed_content(*file, block.offset, flags & verify_flags::read_into_memory, buffer, mapped);
  content_digest digest{};
  const bool hashed = content && hash_signed_content(content, block.offset, block.kind, text_mode_of(flags) != 0, digest);
  if (mapped) file->Unmap();
  if (!content) return refuse(file->LastError() ? file->LastError() : ERROR_READ_FAULT);
  if (!hashed) {
    file->SetLastError(ERROR_READ_FAULT);
    return refuse(ERROR_READ_FAULT);
  }
  if (flags & verify_flags::accept_unverified) return true;

  bool verified = false;
  std::uint32_t extra_bits_tried = 0;
  if (block.kind == kind_text_md5) {
    verified = std::memcmp(digest.bytes, block.signature, 16) == 0;
  } else {
    const key_plan plan = keys_to_try(block.kind, flags, block.paired);
    extra_bits_tried = plan.extra_bits_tried;
    for (int i = 0; i < plan.count && !verified; ++i) {
      if (key_number) *key_number = plan.keys[i];
      verified = verify_with_key(digest.bytes, digest.length, block.signature, signature_size_of(block.kind),
                                 plan.keys[i]);
    }
  }
  if (!verified) return refuse(ERROR_INVALID_DATA);
  // Only a real verification is remembered: never a located-only or accepted-unverified file.
  if (cache_wanted(flags, extra_bits_tried)) mark_verified(*file);
  return true;
}

bool DSA_FileVerify(const wchar_t* path, DWORD flags, int* key_number) {
  return DSA_FileVerifyWithSigCompare(path, nullptr, nullptr, flags, key_number, nullptr, nullptr);
}

bool DSA_MemoryVerify(const void* data, DWORD length, DWORD flags) {
  CGenericFile memory;
  memory.AttachMemory(const_cast<void*>(data), length, false);
  return DSA_FileVerifyWithSigCompare(nullptr, nullptr, &memory, flags | verify_flags::file_object_as_is, nullptr,
                                      nullptr, nullptr);
}

}  // namespace plx::root
