/*
 * Runs a stored clean-up on destruction if the thread is the one that recorded it, and otherwise
 * raises a report; an object never marked initialised does neither.
 */
#include "base/diagnostics/initializer.h"

#include <utility>

#include "base/diagnostics/reports.h"
#include "platform/processes/threads/threads.h"

namespace plx::wrappers::detail {

void initializer::set_initialized(std::function<void()> deinitialize, const char* message) {
  deinitialize_ = std::move(deinitialize);
  // Only the pointer is kept, so the text must outlive the object.
  message_ = message;
  thread_id_ = GetCurrentThreadId();
  initialized_ = true;
}

initializer::~initializer() {
  if (!initialized_) return;
  if (GetCurrentThreadId() == thread_id_) {
    if (deinitialize_) deinitialize_();
  } else {
    plx::exceptions::dump::raise_report(message_, 0, plx::exceptions::dump::kind::standard);
  }
}

}  // namespace plx::wrappers::detail
