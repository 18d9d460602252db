// Scope guard of a thread's COM initialisation: CoInitializeEx in the constructor, CoUninitialize at the end of
// the scope when the initialisation succeeded and the scope ends on the same thread. A thread already
// initialised in the other concurrency model is left as it is.
//
// Thread safety: one object belongs to one scope on one thread.
#pragma once

#include "base/diagnostics/initializer.h"
#include "platform/base/types.h"

namespace plx::wrappers {

class co_initializer : public detail::initializer {
 public:
  // Raises plx::exceptions::error with the result and "CoInitializeEx" for a failure other than
  // RPC_E_CHANGED_MODE.
  explicit co_initializer(DWORD flags);
  bool initialized() const noexcept { return initialized_; }
};

}  // namespace plx::wrappers
