// Abstract base of the few classes that run a thread of their own outside the task library. It keeps the
// thread's handle and name; how the thread is started, named and how `Run`'s failures are handled is the
// derived class's matter. The destructor closes the handle and does not wait for the thread: a derived class
// joins before it goes.
//
// Threading: the object is created and destroyed by its owner's thread; `Run` runs on the started thread.
#pragma once

#include <string>
#include <utility>

#include "framework/wrappers/basic_handle.h"

namespace plx::threading {

class thread {
 public:
  virtual ~thread() = default;
  thread(const thread&) = delete;
  thread& operator=(const thread&) = delete;

  // The thread body.
  virtual void Run() = 0;

  HANDLE Handle() const noexcept { return handle_.get(); }
  const std::wstring& Name() const noexcept { return name_; }

 protected:
  explicit thread(std::wstring name = {}) : name_(std::move(name)) {}
  // Takes ownership of the started thread's handle.
  void AdoptHandle(HANDLE handle) noexcept { handle_.reset(handle); }

 private:
  wrappers::win_handle handle_;  // none until started
  std::wstring name_;
};

}  // namespace plx::threading
