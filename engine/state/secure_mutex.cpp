#include "engine/state/secure_mutex.h"

#include <array>
#include <cstring>
#include <cwctype>

#include "base/crypto/md5.h"
#include "base/log/front_end.h"
#include "base/root/objects/shared_objects.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/hex.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/machine/system_info/system_info.h"
#include "products/identity/this_product.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mutex", "3B8E5D21", __LINE__);

// Product constants: every program of the suite that must find the fallback mutex uses the same values.
constexpr std::array<std::uint8_t, 16> kFallbackSeed = {0x5D, 0x0A, 0x7E, 0x93, 0x21, 0xC4, 0x6B, 0xF8,
                                                        0x0D, 0x3A, 0x99, 0x47, 0xE2, 0x15, 0x8C, 0x6F};
constexpr wchar_t kComputerPlaceholder[] = L"5f1c0e8a7b2d943";
constexpr std::size_t kComputerChars = 16;

struct wait_texts {
  const wchar_t* taken;
  const wchar_t* abandoned;
  const char* failed;
};
constexpr wait_texts kSecureTexts = {
    L"The ownership of the secure mutex has been successfully taken.",
    L"The ownership of the secure mutex has been successfully taken but previous owner did not release it properly.",
    "Attempt to take ownership of the secure mutex failed with error 0x{:08X}!"};
constexpr wait_texts kFallbackTexts = {
    L"The ownership of the fallback mutex has been successfully taken.",
    L"The ownership of the fallback mutex has been successfully taken but previous owner did not release it "
    L"properly.",
    "Attempt to take ownership of the fallback mutex failed with error 0x{:08X}!"};

// True when the wait gave this thread the mutex (an abandoned one counts as taken).
bool Wait(HANDLE mutex, DWORD timeout, const wait_texts& texts) {
  switch (WaitForSingleObject(mutex, timeout)) {
    case WAIT_OBJECT_0:
      log::Info(kSite, texts.taken);
      return true;
    case WAIT_ABANDONED:
      log::Notice(kSite, texts.abandoned);
      return true;
    case WAIT_TIMEOUT:
      return false;
    default:
      log::Error(kSite, fmt::runtime(texts.failed), GetLastError());
      return false;
  }
}

void ReleaseOwned(HANDLE mutex, bool& owned, const wchar_t* released, const char* failed) {
  if (!owned) return;
  if (ReleaseMutex(mutex)) {
    log::Info(kSite, released);
  } else {
    log::Warning(kSite, fmt::runtime(failed), GetLastError());
  }
  owned = false;
}

void Replace(HANDLE& held, HANDLE handle) {
  if (held) CloseHandle(held);
  held = handle;
}

}  // namespace

std::wstring FallbackMutexName(std::uint32_t object_id) {
  std::array<std::uint8_t, 52> block{};
  std::memcpy(block.data(), kFallbackSeed.data(), kFallbackSeed.size());
  for (int i = 0; i < 4; ++i) block[16 + i] = static_cast<std::uint8_t>(object_id >> (8 * i));

  wchar_t computer[kComputerChars] = {};
  DWORD size = kComputerChars;
  if (!GetComputerNameW(computer, &size)) {
    log::Warning(kSite, "Failed to retrieve the computer name with error 0x{:08X}!", GetLastError());
    std::memset(computer, 0, sizeof computer);
    std::memcpy(computer, kComputerPlaceholder, sizeof kComputerPlaceholder - sizeof(wchar_t));
  }
  for (std::size_t i = 0; i < kComputerChars; ++i) {
    const auto unit = static_cast<std::uint16_t>(computer[i]);
    block[20 + 2 * i] = static_cast<std::uint8_t>(unit & 0xFF);
    block[21 + 2 * i] = static_cast<std::uint8_t>(unit >> 8);
  }

  std::uint8_t digest[16];
  root::md5_compute(block.data(), block.size(), digest);
  std::wstring prefix = branding::GetThisProduct().prefix;
  for (wchar_t& c : prefix) c = static_cast<wchar_t>(std::towupper(c));
  return L"Global\\" + prefix + L"_" + strings::BytesToHexW(digest, sizeof digest, true, L"");
}

SecureMutex::SecureMutex(std::uint32_t object_id) : object_id_(object_id) {
  root::InitSharedObjects();
  if (root::SharedObjectsThroughDriver()) CreateOrOpen();
  if (!secure_) CreateFallback();
}

SecureMutex::~SecureMutex() {
  Release();
  Replace(fallback_, nullptr);
  Replace(secure_, nullptr);
}

void SecureMutex::CreateOrOpen() {
  HANDLE handle = root::CreateSharedMutex(nullptr, object_id_, TRUE, FALSE, MUTEX_ALL_ACCESS);
  if (!handle) log::Warning(kSite, "Failed to create or open the secure mutex with error 0x{:08X}!", GetLastError());
  Replace(secure_, handle);
}

void SecureMutex::CreateFallback() {
  std::wstring name;
  try {
    name = FallbackMutexName(object_id_);
  } catch (const exceptions::detail::base& e) {
    // A module without a product identity has no name to meet others on.
    log::Error(kSite, e, "Failed to create or open the fallback mutex!");
    return;
  }
  HANDLE handle = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!handle) log::Error(kSite, "Failed to create or open the fallback mutex with error 0x{:08X}!", GetLastError());
  Replace(fallback_, handle);
}

bool SecureMutex::Take(DWORD timeout) {
  // The driver may have become reachable since construction.
  root::InitSharedObjects();
  if (!secure_ && root::SharedObjectsThroughDriver()) CreateOrOpen();
  if (!fallback_) CreateFallback();
  if (!secure_ && !fallback_) throw exceptions::fatal("Unable to initialize global synchronization mutex!");

  bool took_fallback = false;
  if (fallback_ && !owns_fallback_) {
    if (!Wait(fallback_, timeout, kFallbackTexts)) return false;
    owns_fallback_ = took_fallback = true;
  }
  if (secure_ && !owns_secure_) {
    if (!Wait(secure_, timeout, kSecureTexts)) {
      if (took_fallback) {
        ReleaseOwned(fallback_, owns_fallback_, L"The ownership of the fallback mutex has been released.",
                     "Failed to release the fallback mutex with error 0x{:08X}!");
      }
      return false;
    }
    owns_secure_ = true;
  }
  return true;
}

void SecureMutex::Release() {
  ReleaseOwned(secure_, owns_secure_, L"The ownership of the secure mutex has been released.",
               "Failed to release the secure mutex with error 0x{:08X}!");
  ReleaseOwned(fallback_, owns_fallback_, L"The ownership of the fallback mutex has been released.",
               "Failed to release the fallback mutex with error 0x{:08X}!");
}

}  // namespace plx::mervik
