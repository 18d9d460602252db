// Impersonation: the token a thread carries instead of its process's, and the calls that put it on and take
// it off. A thread's token lives until it is reverted or the thread ends.
#include <atomic>
#include <map>
#include <mutex>

#include "platform/objects/detail/kernel_region.h"
#include "platform/security/detail/security_token.h"
#include "platform/processes/detail/thread_control.h"
#include "platform/base/errors.h"

namespace plx::platform::detail {

namespace {

struct thread_tokens {
  std::mutex lock;
  std::map<std::int32_t, std::shared_ptr<token_state>> by_thread;
  // by_thread's size, for the common question "is this thread impersonating?" while nobody is.
  std::atomic<std::size_t> count{0};
};

thread_tokens& tokens() {
  static auto* t = new thread_tokens;
  return *t;
}

// Takes the thread's entry away when the thread ends, so that a reused thread id starts without a token.
struct thread_exit_guard {
  std::int32_t tid = 0;
  ~thread_exit_guard() {
    if (!tid) return;
    std::lock_guard<std::mutex> g(tokens().lock);
    tokens().by_thread.erase(tid);
    tokens().count.store(tokens().by_thread.size());
  }
};

void set_thread_token(std::int32_t tid, std::shared_ptr<token_state> token) {
  if (tid == self_tid()) {
    thread_local thread_exit_guard guard;
    guard.tid = tid;
  }
  std::lock_guard<std::mutex> g(tokens().lock);
  if (token) tokens().by_thread[tid] = std::move(token);
  else tokens().by_thread.erase(tid);
  tokens().count.store(tokens().by_thread.size());
}

std::shared_ptr<token_state> token_of_thread(std::int32_t tid) {
  if (tokens().count.load() == 0) return nullptr;
  std::lock_guard<std::mutex> g(tokens().lock);
  auto it = tokens().by_thread.find(tid);
  return it == tokens().by_thread.end() ? nullptr : it->second;
}

// The thread id behind a thread handle; 0 with the last error set.
std::int32_t thread_of(HANDLE thread) {
  if (!thread || thread == k_current_thread) return self_tid();
  auto obj = lookup_handle(thread);
  auto* control = dynamic_cast<thread_control*>(obj.get());
  if (!control) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<std::int32_t>(control->thread_id());
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

DWORD token_access(DWORD desired) {
  constexpr DWORD k_generic = 0xF0000000 | 0x02000000;
  DWORD access = desired & ~k_generic;
  if (desired & (0x10000000 | 0x02000000)) access |= TOKEN_ALL_ACCESS;
  if (desired & 0x80000000) access |= TOKEN_READ;
  if (desired & 0x40000000) access |= TOKEN_WRITE;
  return access;
}

}  // namespace

std::shared_ptr<token_state> thread_token() { return token_of_thread(self_tid()); }

std::shared_ptr<token_state> effective_token() {
  if (auto t = thread_token()) return t;
  return process_token();
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

BOOL WINAPI OpenThreadToken(HANDLE thread, DWORD desired_access, BOOL, PHANDLE token) {
  if (!token) return fail(ERROR_NOACCESS);
  *token = nullptr;
  const std::int32_t tid = thread_of(thread);
  if (!tid) return FALSE;
  auto state = token_of_thread(tid);
  if (!state) return fail(ERROR_NO_TOKEN);
  if (state->level == SecurityAnonymous) return fail(ERROR_CANT_OPEN_ANONYMOUS);
  HANDLE h = open_token_handle(std::move(state), token_access(desired_access));
  if (!h) return FALSE;
  *token = h;
  return TRUE;
}

BOOL WINAPI ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level) {
  if (level < SecurityAnonymous || level > SecurityDelegation) return fail(ERROR_INVALID_PARAMETER);
  set_thread_token(self_tid(), copy_token(*process_token(), TokenImpersonation, level));
  return TRUE;
}

BOOL WINAPI ImpersonateLoggedOnUser(HANDLE token) {
  DWORD error = ERROR_SUCCESS;
  auto state = token_from_handle(token, TOKEN_QUERY, error);
  if (!state) return fail(error);
  if (state->type == TokenPrimary) {
    // A primary token is put on the thread as an impersonation copy.
    if (!token_from_handle(token, TOKEN_QUERY | TOKEN_DUPLICATE, error)) return fail(error);
    state = copy_token(*state, TokenImpersonation, SecurityImpersonation);
  } else if (!token_from_handle(token, TOKEN_QUERY | TOKEN_IMPERSONATE, error)) {
    return fail(error);
  }
  set_thread_token(self_tid(), std::move(state));
  return TRUE;
}

BOOL WINAPI SetThreadToken(PHANDLE thread, HANDLE token) {
  const std::int32_t tid = thread ? thread_of(*thread) : self_tid();
  if (!tid) return FALSE;
  if (!token) {
    set_thread_token(tid, nullptr);
    return TRUE;
  }
  DWORD error = ERROR_SUCCESS;
  auto state = token_from_handle(token, TOKEN_IMPERSONATE, error);
  if (!state) return fail(error);
  if (state->type != TokenImpersonation) return fail(ERROR_BAD_TOKEN_TYPE);
  set_thread_token(tid, std::move(state));
  return TRUE;
}

BOOL WINAPI RevertToSelf() {
  set_thread_token(self_tid(), nullptr);
  return TRUE;
}
