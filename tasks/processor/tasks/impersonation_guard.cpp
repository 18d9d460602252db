#include "tasks/processor/tasks/impersonation_guard.h"

#include <atomic>
#include <cstddef>
#include <string_view>

#include "base/diagnostics/reports.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/security/security.h"
#include "platform/processes/threads/threads.h"
#include "tasks/runnable/runnable.h"

namespace plx::tasklib::detail {

namespace {

std::atomic<bool> still_impersonated_reported{false};

class token_handle {
 public:
  token_handle() = default;
  ~token_handle() {
    if (handle_) CloseHandle(handle_);
  }
  token_handle(const token_handle&) = delete;
  token_handle& operator=(const token_handle&) = delete;
  HANDLE* out() { return &handle_; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// Room for the user of any token: the record and the largest SID.
struct token_user_buffer {
  alignas(TOKEN_USER) std::byte bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  PSID sid() { return reinterpret_cast<TOKEN_USER*>(bytes)->User.Sid; }
};

void read_user(HANDLE token, token_user_buffer& buffer) {
  DWORD length = 0;
  if (!GetTokenInformation(token, TokenUser, buffer.bytes, sizeof(buffer.bytes), &length)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "GetTokenInformation TokenUser failed");
  }
}

// The thread leaves the guard as itself, whatever the comparison found.
struct revert_on_exit {
  ~revert_on_exit() { RevertToSelf(); }
};

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

bool is_thread_unimpersonated() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token) || !token) return true;
  CloseHandle(token);
  return false;
}

std::string still_impersonated_text(const std::string& name) {
  std::string text = "Still Impersonated";
  if (name.empty()) return text;
  std::string cleaned = name;
  replace_all(cleaned, "struct", "");
  replace_all(cleaned, "class", "");
  replace_all(cleaned, "::", ".");
  return text + "-" + cleaned;
}

void revert_leftover_impersonation(const std::string& name) {
  token_handle thread_token;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_READ, FALSE, thread_token.out()) || !thread_token.get()) return;
  const revert_on_exit revert;
  bool other_user = true;
  token_handle process_token;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_READ, process_token.out())) {
    token_user_buffer thread_user, process_user;
    read_user(thread_token.get(), thread_user);
    read_user(process_token.get(), process_user);
    other_user = !EqualSid(thread_user.sid(), process_user.sid());
  }
  if (other_user && !still_impersonated_reported.exchange(true)) {
    exceptions::dump::raise_report(still_impersonated_text(name).c_str(), exceptions::dump::kind::standard);
  }
}

impersonation_guard::~impersonation_guard() {
  if (!armed_) return;
  try {
    revert_leftover_impersonation(task_.name());
  } catch (const std::exception& e) {
    log::Error(log::LogSite("tasks", "5C1D2E0B", __LINE__), e, "plx::tasklib::detail::revert_leftover_impersonation");
  }
}

void impersonation_guard::close() {
  if (!armed_) return;
  armed_ = false;
  revert_leftover_impersonation(task_.name());
}

}  // namespace plx::tasklib::detail
