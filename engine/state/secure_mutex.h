// The single-instance guard of the engine: two engine runs never work at the same time. It holds two named
// mutexes: the secure one, a shared object that the self-protection driver creates (so no other program can
// squat it) when the driver is reachable, and a fallback with a global name derived from the product and
// the computer, so that every program of the suite on one computer meets on the same name. A run takes the
// fallback always and the secure one as well when there is one: a run holding only the fallback (the driver
// was not reachable yet) and a later run that reaches the driver still exclude each other.
//
// Threading: no lock of its own; used by the engine's main thread (mutex ownership belongs to the thread
// that took it).
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace plx::mervik {

// The object id of the engine's secure mutex in the shared-object table.
constexpr std::uint32_t kEngineMutexObjectId = 0x20059;

class SecureMutex {
 public:
  // Opens the secure mutex when the driver's handler device is open, and creates the fallback mutex. A
  // failure is only logged; the first Take then throws.
  explicit SecureMutex(std::uint32_t object_id);
  ~SecureMutex();
  SecureMutex(const SecureMutex&) = delete;
  SecureMutex& operator=(const SecureMutex&) = delete;

  // Creates or opens the secure mutex through the shared-object facility, replacing the held handle.
  void CreateOrOpen();
  // Waits up to `timeout` ms (INFINITE without limit) for the fallback mutex and then for the secure one
  // when there is one. True when this object owns every mutex it has; false on a time-out or a failed wait
  // (what this call took is let go again). Throws exceptions::fatal when neither mutex exists.
  bool Take(DWORD timeout);
  // Lets go of what this object owns.
  void Release();

  bool OwnsSecure() const { return owns_secure_; }
  bool OwnsFallback() const { return owns_fallback_; }
  bool HasSecureHandle() const { return secure_ != nullptr; }

 private:
  void CreateFallback();

  HANDLE secure_ = nullptr;
  HANDLE fallback_ = nullptr;
  std::uint32_t object_id_;
  bool owns_secure_ = false;
  bool owns_fallback_ = false;
};

// "Global\" + the product's name prefix in upper case + "_" + the MD5 of the product's fixed value, the
// object id (little-endian) and the computer name in a 16-character buffer, as 32 lower-case hex digits.
std::wstring FallbackMutexName(std::uint32_t object_id);

}  // namespace plx::mervik
