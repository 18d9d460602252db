// Base of scoped initialisers whose de-initialisation must run on the thread that initialised (COM's
// CoInitializeEx / CoUninitialize pairs). A derived class's constructor performs the initialisation and, when
// it succeeded, sets the de-initialisation, its message (a literal naming it, such as "CoUninitialize"), the
// initialised flag and the initialising thread.
//
// Destruction on the initialising thread runs the de-initialisation. Destruction on another thread does not
// run it (it would undo another thread's state) and raises a diagnostic report with the message instead.
//
// Thread safety: one object belongs to one scope; nothing is shared.
#pragma once

#include <functional>

#include "platform/base/types.h"

namespace plx::wrappers::detail {

class initializer {
 public:
  virtual ~initializer();
  initializer(const initializer&) = delete;
  initializer& operator=(const initializer&) = delete;

 protected:
  initializer() = default;

  // Records a successful initialisation by the calling thread.
  void set_initialized(std::function<void()> deinitialize, const char* message);

  std::function<void()> deinitialize_;
  const char* message_ = nullptr;
  bool initialized_ = false;
  DWORD thread_id_ = 0;
};

}  // namespace plx::wrappers::detail
