// A machine-wide lock of the product family, one per logical name (the callers use product ids): a named mutex
// in the global namespace whose name is "Global\" and the MD5, as hexadecimal, of a fixed salt, the computer
// name and "lumic_" with the logical name, so that every process of every session computes the same name.
// The lock is taken without waiting: an installer that finds it held knows another one of that product runs.
// An owner that ends without releasing leaves the mutex abandoned; the next taker reports it and owns it.
// Log component "l_mutex".
//
// Thread safety: an object belongs to the thread that takes it (mutex ownership is per thread); unlock and the
// destructor run on that thread. Between processes the mutex itself is the synchronisation.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace plx::lumic {

class global_mutex {
 public:
  // Creates or opens the mutex; a failure to do so is logged and leaves the object without a handle. Throws
  // exceptions::error when the security descriptor cannot be built.
  explicit global_mutex(std::wstring logical_name);
  ~global_mutex();
  global_mutex(const global_mutex&) = delete;
  global_mutex& operator=(const global_mutex&) = delete;

  // True when this object owns the mutex afterwards; never waits. Throws exceptions::fatal without a handle.
  bool try_lock();
  void unlock();

  const std::wstring& mutex_name() const { return mutex_name_; }

  // The name of the mutex for a logical name on a computer.
  static std::wstring derive_name(const std::wstring& computer_name, const std::wstring& logical_name);

 private:
  HANDLE handle_ = nullptr;
  bool owned_ = false;
  std::wstring prefix_ = L"Global\\";
  std::wstring mutex_name_;
  std::wstring logical_name_;
};

}  // namespace plx::lumic
