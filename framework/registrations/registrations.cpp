#include "framework/registrations/registrations.h"

#include <new>

namespace plx::tasklib {

registrations::registrations() {
  if (!InitializeCriticalSectionEx(&lock_, 0, CRITICAL_SECTION_NO_DEBUG_INFO)) throw std::bad_alloc();
}

registrations::~registrations() {
  clear();
  DeleteCriticalSection(&lock_);
}

void registrations::add(std::shared_ptr<keep_registered> cookie) {
  if (!cookie) return;
  EnterCriticalSection(&lock_);
  try {
    cookies_.push_back(std::move(cookie));
  } catch (...) {
    LeaveCriticalSection(&lock_);
    throw;
  }
  LeaveCriticalSection(&lock_);
}

std::size_t registrations::size() {
  EnterCriticalSection(&lock_);
  const std::size_t held = cookies_.size();
  LeaveCriticalSection(&lock_);
  return held;
}

void registrations::clear() {
  for (;;) {
    std::shared_ptr<keep_registered> taken;
    EnterCriticalSection(&lock_);
    if (!cookies_.empty()) {
      taken = std::move(cookies_.back());
      cookies_.pop_back();
    }
    LeaveCriticalSection(&lock_);
    if (!taken) return;
    taken.reset();  // may end the registration here, outside the lock
  }
}

}  // namespace plx::tasklib
