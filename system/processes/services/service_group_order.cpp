// The load-order lists of service groups ("GroupOrderList": a count word, then the tags in load order) and
// the removal of a service's registration.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "system/processes/services/services.h"
#include "system/registry/key.h"

namespace plx::systools {

namespace {

constexpr const wchar_t* k_group_order_list = L"SYSTEM\\CurrentControlSet\\Control\\GroupOrderList";

registry::key_vessel group_order_key() {
  return registry::key_vessel(registry::key_path(HKEY_LOCAL_MACHINE, k_group_order_list));
}

registry::key_path service_key(const std::wstring& name) {
  return registry::key_path(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\" + name);
}

}  // namespace

std::vector<DWORD> ReadGroupOrderList(const std::wstring& group_name) {
  const std::vector<BYTE> data = group_order_key().query_binary(group_name.c_str());
  if (data.size() < sizeof(DWORD)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(ERROR_INVALID_DATA),
                            "The order list of the service group '{}' is malformed!", group_name);
  }
  std::vector<DWORD> words(data.size() / sizeof(DWORD));
  std::memcpy(words.data(), data.data(), words.size() * sizeof(DWORD));
  const std::size_t count = std::min<std::size_t>(words[0], words.size() - 1);
  return std::vector<DWORD>(words.begin() + 1, words.begin() + 1 + static_cast<std::ptrdiff_t>(count));
}

void WriteGroupOrderList(const std::wstring& group_name, const std::vector<DWORD>& tags) {
  std::vector<DWORD> words;
  words.reserve(tags.size() + 1);
  words.push_back(static_cast<DWORD>(tags.size()));
  words.insert(words.end(), tags.begin(), tags.end());
  group_order_key().write_binary(group_name.c_str(), words.data(), static_cast<DWORD>(words.size() * sizeof(DWORD)));
}

void RemoveFromGroupOrderList(const std::wstring& service_name) {
  try {
    const registry::key_vessel service(
        registry::key_vessel(service_key(service_name)).open(KEY_QUERY_VALUE | KEY_SET_VALUE));
    const std::wstring group = service.query_string(L"Group");
    const DWORD tag = service.query_dword(L"Tag");
    std::vector<DWORD> tags = ReadGroupOrderList(group);
    tags.erase(std::remove(tags.begin(), tags.end(), tag), tags.end());
    WriteGroupOrderList(group, tags);
    service.delete_value(L"Tag");
  } catch (const registry::exceptions::key_not_exists&) {
    // Nothing of the service's group to change.
  }
}

void RemoveServiceRegistration(const std::wstring& service_name) {
  RemoveFromGroupOrderList(service_name);
  registry::key_vessel(service_key(service_name)).remove();
}

}  // namespace plx::systools
