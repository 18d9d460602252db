// The per-thread log context: a text such as "download::http" that the logger writes, in braces, in front of
// every message of the thread. Scopes push a segment and pop it again. The text lives in a TLS slot that every
// module of the process shares: the slot's index is kept in the process-local storage under
// "plx::log::context::TlsIndex", created by the first push of the process.
//
// Thread safety: a thread touches only its own text; creating and finding the slot's index happen under the
// process-storage lock and a module-wide lock.
#pragma once

#include <string>

namespace plx::log::context {

// Appends "ctx" to the calling thread's context ("outer::ctx") for the guard's lifetime.
class ScopedContext {
 public:
  explicit ScopedContext(const char* ctx) noexcept;
  ~ScopedContext();
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;

  // Whether the segment was pushed (false when no TLS slot could be had, or without memory).
  bool pushed() const noexcept { return pushed_; }

 private:
  bool pushed_ = false;
};

// The calling thread's context text; empty when it has none.
std::string CurrentContext();

}  // namespace plx::log::context
