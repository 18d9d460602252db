// The impersonation guard around every task body: a body that starts on a thread without an impersonation
// token and leaves one behind (it impersonated and did not revert) must not hand that identity to the next
// task of the worker. The guard reverts the thread to the process identity and, when the leftover identity
// was another user's, raises the diagnostic report "Still Impersonated" once per process.
//
// Thread safety: a guard belongs to the thread that runs the body; the once-per-process report is shared.
#pragma once

#include <string>

namespace plx::tasklib {

class runnable;

namespace detail {

// True when the calling thread has no thread token.
bool is_thread_unimpersonated();
// Reverts a token the calling thread holds, reporting it when its user is not the process's; an error
// "GetTokenInformation TokenUser failed" when a token's user cannot be read (the thread is reverted anyway).
void revert_leftover_impersonation(const std::string& name);
// The report text for a task: "Still Impersonated-" and the name without "struct" and "class", "::" as ".".
std::string still_impersonated_text(const std::string& name);

// Notes at construction whether the thread is unimpersonated; `close` (after the body) or the destructor (when
// the body threw) reverts what the body left behind.
class impersonation_guard {
 public:
  explicit impersonation_guard(const runnable& task) : task_(task), armed_(is_thread_unimpersonated()) {}
  ~impersonation_guard();
  impersonation_guard(const impersonation_guard&) = delete;
  impersonation_guard& operator=(const impersonation_guard&) = delete;
  void close();

 private:
  const runnable& task_;
  bool armed_;
};

}  // namespace detail
}  // namespace plx::tasklib
