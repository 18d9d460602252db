#include <vector>

#include "base/environment/environment.h"
#include "framework/exceptions/exceptions.h"
#include "framework/wrappers/basic_handle.h"
#include "platform/base/errors.h"
#include "platform/security/security.h"
#include "platform/processes/threads/threads.h"

namespace plx::environment {

namespace {

[[noreturn]] void fail(DWORD code, const char* text) { throw exceptions::error(static_cast<int>(code), text); }

}  // namespace

std::wstring get_current_user_sid() {
  HANDLE raw = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &raw)) {
    if (GetLastError() != ERROR_NO_TOKEN) fail(GetLastError(), "Failed to open thread token.");
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) fail(GetLastError(), "Failed to open process token.");
  }
  wrappers::win_handle token(raw);

  std::vector<BYTE> buffer(128);
  DWORD needed = 0;
  while (!GetTokenInformation(token.get(), TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size()) {
      fail(GetLastError(), "Failed to get token information.");
    }
    buffer.resize(needed);
  }
  PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  if (!IsValidSid(sid)) fail(ERROR_INVALID_DATA, "Invalid user SID received");
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) fail(GetLastError(), "Failed to convert SID to string.");
  std::wstring result(text);
  LocalFree(text);
  return result;
}

}  // namespace plx::environment
