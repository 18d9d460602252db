#include "base/signing/verified_file.h"

#include <mutex>
#include <new>
#include <utility>

#include "base/generic_file/generic_file.h"
#include "base/signing/signature_check.h"
#include "base/signing/signature_kinds.h"
#include "platform/windows.h"

namespace plx::root {

namespace {

std::mutex& hook_lock() {
  static std::mutex lock;
  return lock;
}

std::function<void(const std::wstring&)>& after_verify_hook() {
  static std::function<void(const std::wstring&)> hook;
  return hook;
}

}  // namespace

void detail::RunAfterVerifyHook(const std::wstring& path) {
  std::function<void(const std::wstring&)> hook;
  {
    const std::lock_guard<std::mutex> guard(hook_lock());
    hook = after_verify_hook();
  }
  if (hook) hook(path);
}

DWORD ReadFileForSignatureCheck(const std::wstring& path, std::vector<std::uint8_t>& bytes) {
  root::CGenericFile file;
  return ReadFileForSignatureCheck(path, file, bytes);
}

DWORD ReadFileForSignatureCheck(const std::wstring& path, CGenericFile& file, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (const DWORD error = root::OpenForSignatureCheck(file, path.c_str())) return error;
  if (file.Size() > 0xFFFFFFFFull) return ERROR_FILE_TOO_LARGE;
  try {
    bytes.resize(std::size_t(file.Size()));
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (!bytes.empty() && !file.ReadAt(0, 0, bytes.data(), DWORD(bytes.size()))) {
    bytes.clear();
    return file.LastError() ? file.LastError() : ERROR_READ_FAULT;
  }
  return 0;
}

DWORD VerifyContent(const std::vector<std::uint8_t>& bytes, const std::uint8_t* expected, DWORD flags) {
  root::CGenericFile memory;
  memory.AttachMemory(const_cast<std::uint8_t*>(bytes.data()), DWORD(bytes.size()), false);
  const bool valid = root::DSA_FileVerifyWithSigCompare(nullptr, expected, &memory,
                                                        flags | root::verify_flags::file_object_as_is, nullptr,
                                                        nullptr, nullptr);
  return valid ? DWORD{0} : DWORD{ERROR_INVALID_DATA};
}

namespace {

// The check of what was read and the hook after it.
DWORD VerifyRead(const std::wstring& path, const std::uint8_t* expected, DWORD flags, std::vector<std::uint8_t>& bytes) {
  // The bytes checked are the bytes handed back: nothing read from the path after this point counts.
  if (VerifyContent(bytes, expected, flags) != 0) {
    bytes.clear();
    return ERROR_INVALID_DATA;
  }
  detail::RunAfterVerifyHook(path);
  return 0;
}

}  // namespace

DWORD ReadVerifiedFile(const std::wstring& path, const std::uint8_t* expected, DWORD flags,
                       std::vector<std::uint8_t>& bytes) {
  if (const DWORD error = ReadFileForSignatureCheck(path, bytes)) return error;
  return VerifyRead(path, expected, flags, bytes);
}

DWORD ReadVerifiedFile(const std::wstring& path, const std::uint8_t* expected, DWORD flags, CGenericFile& file,
                       std::vector<std::uint8_t>& bytes) {
  if (const DWORD error = ReadFileForSignatureCheck(path, file, bytes)) return error;
  return VerifyRead(path, expected, flags, bytes);
}

void SetAfterVerifyHookForTests(std::function<void(const std::wstring&)> hook) {
  const std::lock_guard<std::mutex> guard(hook_lock());
  after_verify_hook() = std::move(hook);
}

}  // namespace plx::root
