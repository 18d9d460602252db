#include "base/root/queries/system_queries.h"

#include <new>
#include <string>
#include <vector>

#include "base/root/queries/query_errors.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"

namespace plx::root {

namespace {

constexpr std::size_t k_device_name_chars = 191;
constexpr DWORD k_first_value_chars = MAX_PATH;

}  // namespace

DWORD OpenDevice(HANDLE* device, const wchar_t* name) {
  if (!device || !name) return k_error_bad_arguments;
  *device = INVALID_HANDLE_VALUE;
  const std::wstring path = std::wstring(L"\\\\.\\") + name;
  if (path.size() > k_device_name_chars) return ERROR_INVALID_PARAMETER;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  *device = h;
  return ERROR_SUCCESS;
}

DWORD GetEnvironmentVariableText(const wchar_t* name, std::wstring& value) {
  if (!name || !*name) return ERROR_INVALID_PARAMETER;
  wchar_t first[k_first_value_chars];
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableW(name, first, k_first_value_chars);
  if (n == 0) {
    const DWORD e = GetLastError();
    if (e == ERROR_SUCCESS) value.clear();  // set, and empty
    return e;
  }
  if (n < k_first_value_chars) {
    value.assign(first, n);
    return ERROR_SUCCESS;
  }
  std::vector<wchar_t> larger;
  try {
    larger.resize(n);  // n counts the terminator
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  const DWORD m = GetEnvironmentVariableW(name, larger.data(), n);
  if (m == 0) return GetLastError();
  if (m >= n) return ERROR_INSUFFICIENT_BUFFER;
  value.assign(larger.data(), m);
  return ERROR_SUCCESS;
}

}  // namespace plx::root
