// The user a process runs as.
#include <cstdlib>
#include <memory>
#include <new>

#include "framework/exceptions/exceptions.h"
#include "platform/security/security.h"
#include "system/processes/processes.h"

namespace plx::systools {

process_handle OpenProcessTokenById(DWORD pid) {
  process_handle process = OpenProcessHandle(pid, PROCESS_QUERY_INFORMATION);
  HANDLE token = nullptr;
  if (!OpenProcessToken(process.get(), TOKEN_QUERY, &token)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "failed to open process token");
  }
  return process_handle(token);
}

std::pair<std::wstring, std::wstring> GetTokenUserNameAndDomain(HANDLE token) {
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenUser, nullptr, 0, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    throw exceptions::error(static_cast<int>(GetLastError()),
                            "Unable to get the needed size for TOKEN_USER by GetTokenInformation()");
  }
  std::unique_ptr<void, decltype(&std::free)> buffer(std::malloc(size ? size : 1), &std::free);
  if (!buffer) throw std::bad_alloc();
  if (!GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Unable to get the TOKEN_USER");
  }
  PSID sid = static_cast<TOKEN_USER*>(buffer.get())->User.Sid;
  DWORD name_length = 0, domain_length = 0;
  SID_NAME_USE use{};
  if (!LookupAccountSidW(nullptr, sid, nullptr, &name_length, nullptr, &domain_length, &use) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    throw exceptions::error(static_cast<int>(GetLastError()),
                            "Unable to get the user name and domain lengths by LookupAccountSid().");
  }
  std::wstring name(name_length, L'\0'), domain(domain_length, L'\0');
  if (!LookupAccountSidW(nullptr, sid, name.data(), &name_length, domain.data(), &domain_length, &use)) {
    throw exceptions::error(static_cast<int>(GetLastError()),
                            "Unable to get the user name and the domain by LookupAccountSid().");
  }
  name.resize(name_length);
  domain.resize(domain_length);
  return {name, domain};
}

std::wstring GetProcessOwner(DWORD pid) {
  try {
    process_handle token = OpenProcessTokenById(pid);
    const auto [name, domain] = GetTokenUserNameAndDomain(token.get());
    return L"\\\\" + domain + L"\\" + name;
  } catch (const exceptions::error&) {
    return {};
  }
}

}  // namespace plx::systools
