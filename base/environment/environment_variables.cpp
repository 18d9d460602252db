#include <vector>

#include "base/environment/environment.h"
#include "framework/exceptions/exceptions.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"

namespace plx::environment {

namespace {

constexpr DWORD k_buffer_characters = 32768;
constexpr std::uint64_t k_seconds_1601_to_1970 = 11644473600ULL;
constexpr std::uint64_t k_ticks_per_second = 10000000ULL;

}  // namespace

std::wstring get_environment_variable(const std::wstring& name) {
  std::vector<wchar_t> buffer(k_buffer_characters);
  const DWORD length = GetEnvironmentVariableW(name.c_str(), buffer.data(), k_buffer_characters);
  if (length == 0 || length > k_buffer_characters) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to retrieve environment variable '{}'!", name);
  }
  return std::wstring(buffer.data(), length);
}

std::wstring expand_environment_strings(const std::wstring& text) {
  std::vector<wchar_t> buffer(k_buffer_characters);
  const DWORD length = ExpandEnvironmentStringsW(text.c_str(), buffer.data(), k_buffer_characters);
  if (length == 0 || length > k_buffer_characters) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to expand environment variables for string '{}'!", text);
  }
  std::wstring expanded(buffer.data(), length - 1);
  if (expanded.find(L'%') != std::wstring::npos) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(ERROR_ENVVAR_NOT_FOUND),
                            "Unable to expand all environment variables for source '{}'!", text);
  }
  return expanded;
}

std::uint64_t unix_time_to_file_time(std::uint64_t unix_seconds) {
  return (unix_seconds + k_seconds_1601_to_1970) * k_ticks_per_second;
}

}  // namespace plx::environment
