// The parts of a service's configuration that the manager reads from its key when it needs them: the
// services it depends on, its description and its failure actions ("FailureActions": a 20-byte head of
// reset period, two unused words, the action count and an unused word, then a type and a delay per
// action, all little-endian 32-bit words).
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/security/detail/access_check.h"
#include "platform/services/detail/service_handles.h"
#include "platform/services/detail/service_table.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"

namespace plx::platform::detail {

namespace {

constexpr DWORD k_head_bytes = 20;
constexpr DWORD k_action_bytes = 8;
constexpr DWORD k_max_actions = 1024;

DWORD word_at(const std::vector<BYTE>& data, std::size_t offset) {
  DWORD w = 0;
  std::memcpy(&w, data.data() + offset, sizeof(w));
  return w;
}

bool read_value(std::wstring_view name, const wchar_t* value, DWORD flags, std::vector<BYTE>& out) {
  const system_scope as_system;
  const std::wstring key = service_key_path(name);
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return false;
  }
  out.assign(bytes, 0);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value, flags, nullptr, out.data(), &bytes) != ERROR_SUCCESS) {
    return false;
  }
  out.resize(bytes);
  return true;
}

std::wstring read_string(std::wstring_view name, const wchar_t* value) {
  std::vector<BYTE> data;
  if (!read_value(name, value, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, data)) return {};
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  text.resize(std::wcslen(text.c_str()));
  return text;
}

LSTATUS write_string(std::wstring_view name, const wchar_t* value, const wchar_t* text) {
  const system_scope as_system;
  const std::wstring key = service_key_path(name);
  return RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), value, REG_SZ, text,
                         static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t)));
}

std::vector<BYTE> failure_image(const SERVICE_FAILURE_ACTIONSW& fa) {
  std::vector<BYTE> image(k_head_bytes + fa.cActions * k_action_bytes, 0);
  const DWORD head[5] = {fa.dwResetPeriod, 0, 0, fa.cActions, 0};
  std::memcpy(image.data(), head, sizeof(head));
  for (DWORD i = 0; i < fa.cActions; ++i) {
    const DWORD action[2] = {static_cast<DWORD>(fa.lpsaActions[i].Type), fa.lpsaActions[i].Delay};
    std::memcpy(image.data() + k_head_bytes + i * k_action_bytes, action, sizeof(action));
  }
  return image;
}

// Lays out a result record and the strings and actions it points to in the caller's buffer.
class config_buffer {
 public:
  explicit config_buffer(std::size_t head) : bytes_(head) {}
  std::size_t add(std::size_t size) {
    bytes_ = (bytes_ + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    const std::size_t at = bytes_;
    bytes_ += size;
    return at;
  }
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_;
};

// The text copied to `buffer + at`, or null for an empty one (which was given no room).
LPWSTR place_text(LPBYTE buffer, std::size_t at, const std::wstring& text) {
  if (text.empty()) return nullptr;
  auto* out = reinterpret_cast<LPWSTR>(buffer + at);
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return out;
}

std::size_t text_room(config_buffer& layout, const std::wstring& text) {
  return text.empty() ? 0 : layout.add((text.size() + 1) * sizeof(wchar_t));
}

}  // namespace

std::vector<std::wstring> service_dependencies(std::wstring_view name) {
  std::vector<BYTE> data;
  std::vector<std::wstring> names;
  if (!read_value(name, L"DependOnService", RRF_RT_REG_MULTI_SZ, data)) return names;
  std::wstring block(data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(block.data(), data.data(), block.size() * sizeof(wchar_t));
  for (std::size_t at = 0; at < block.size();) {
    const std::size_t end = std::min(block.find(L'\0', at), block.size());
    if (end > at) names.push_back(block.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

DWORD launch_protection(std::wstring_view name) {
  std::vector<BYTE> data;
  if (!read_value(name, L"LaunchProtected", RRF_RT_REG_DWORD, data) || data.size() < sizeof(DWORD)) return 0;
  return word_at(data, 0);
}

failure_actions read_failure_actions(std::wstring_view name) {
  failure_actions fa;
  std::vector<BYTE> data;
  if (!read_value(name, L"FailureActions", RRF_RT_REG_BINARY, data) || data.size() < k_head_bytes) return fa;
  fa.reset_period = word_at(data, 0);
  // A count past the value's end is cut to the actions present.
  const std::size_t count = std::min<std::size_t>(word_at(data, 12), (data.size() - k_head_bytes) / k_action_bytes);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = k_head_bytes + i * k_action_bytes;
    fa.actions.push_back(SC_ACTION{static_cast<SC_ACTION_TYPE>(word_at(data, at)), word_at(data, at + 4)});
  }
  return fa;
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

BOOL WINAPI ChangeServiceConfig2W(SC_HANDLE service, DWORD info_level, LPVOID info) {
  if (!check_service_handle(service, false, SERVICE_CHANGE_CONFIG)) return FALSE;
  if (info_level != SERVICE_CONFIG_DESCRIPTION && info_level != SERVICE_CONFIG_FAILURE_ACTIONS &&
      info_level != SERVICE_CONFIG_LAUNCH_PROTECTED) {
    return service_fail(ERROR_INVALID_LEVEL);
  }
  if (!info) return service_fail(ERROR_INVALID_ADDRESS);
  std::wstring name;
  {
    service_lock lock;
    shared_service* s = service_of(lock.region(), service);
    if (!s) return FALSE;
    if (s->flags & k_service_delete_pending) return service_fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    name = service_name(*s);
  }
  const system_scope as_system;
  LSTATUS rc = ERROR_SUCCESS;
  if (info_level == SERVICE_CONFIG_LAUNCH_PROTECTED) {
    const DWORD level = static_cast<const SERVICE_LAUNCH_PROTECTED_INFO*>(info)->dwLaunchProtected;
    if (level > SERVICE_LAUNCH_PROTECTED_ANTIMALWARE_LIGHT) return service_fail(ERROR_INVALID_PARAMETER);
    const std::wstring key = service_key_path(name);
    if (level == SERVICE_LAUNCH_PROTECTED_NONE) {
      HKEY opened = nullptr;
      rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &opened);
      if (rc == ERROR_SUCCESS) {
        rc = RegDeleteValueW(opened, L"LaunchProtected");
        RegCloseKey(opened);
      }
      if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
    } else {
      rc = RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"LaunchProtected", REG_DWORD, &level, sizeof level);
    }
  } else if (info_level == SERVICE_CONFIG_DESCRIPTION) {
    const auto* d = static_cast<const SERVICE_DESCRIPTIONW*>(info);
    if (d->lpDescription) rc = write_string(name, L"Description", d->lpDescription);
  } else {
    const auto* fa = static_cast<const SERVICE_FAILURE_ACTIONSW*>(info);
    if (fa->lpsaActions) {
      if (fa->cActions > k_max_actions) return service_fail(ERROR_INVALID_PARAMETER);
      const SC_ACTION* first = fa->lpsaActions;
      const bool restarts =
          std::any_of(first, first + fa->cActions, [](const SC_ACTION& a) { return a.Type == SC_ACTION_RESTART; });
      if (restarts && !check_service_handle(service, false, SERVICE_START)) return FALSE;
      const std::vector<BYTE> image = failure_image(*fa);
      const std::wstring key = service_key_path(name);
      rc = RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"FailureActions", REG_BINARY, image.data(),
                           static_cast<DWORD>(image.size()));
    }
    if (rc == ERROR_SUCCESS && fa->lpCommand) rc = write_string(name, L"FailureCommand", fa->lpCommand);
    if (rc == ERROR_SUCCESS && fa->lpRebootMsg) rc = write_string(name, L"RebootMessage", fa->lpRebootMsg);
  }
  return rc == ERROR_SUCCESS ? TRUE : service_fail(static_cast<DWORD>(rc));
}

BOOL WINAPI QueryServiceConfig2W(SC_HANDLE service, DWORD info_level, LPBYTE buffer, DWORD size,
                                 LPDWORD bytes_needed) {
  if (!check_service_handle(service, false, SERVICE_QUERY_CONFIG)) return FALSE;
  if (info_level != SERVICE_CONFIG_DESCRIPTION && info_level != SERVICE_CONFIG_FAILURE_ACTIONS &&
      info_level != SERVICE_CONFIG_LAUNCH_PROTECTED) {
    return service_fail(ERROR_INVALID_LEVEL);
  }
  if (!bytes_needed) return service_fail(ERROR_INVALID_ADDRESS);
  std::wstring name;
  {
    service_lock lock;
    shared_service* s = service_of(lock.region(), service);
    if (!s) return FALSE;
    name = service_name(*s);
  }
  if (info_level == SERVICE_CONFIG_LAUNCH_PROTECTED) {
    *bytes_needed = sizeof(SERVICE_LAUNCH_PROTECTED_INFO);
    if (!buffer || size < sizeof(SERVICE_LAUNCH_PROTECTED_INFO)) return service_fail(ERROR_INSUFFICIENT_BUFFER);
    const SERVICE_LAUNCH_PROTECTED_INFO info{launch_protection(name)};
    std::memcpy(buffer, &info, sizeof info);
    return TRUE;
  }
  if (info_level == SERVICE_CONFIG_DESCRIPTION) {
    const std::wstring text = read_string(name, L"Description");
    config_buffer layout(sizeof(SERVICE_DESCRIPTIONW));
    const std::size_t at = text_room(layout, text);
    *bytes_needed = static_cast<DWORD>(layout.bytes());
    if (!buffer || size < layout.bytes()) return service_fail(ERROR_INSUFFICIENT_BUFFER);
    reinterpret_cast<SERVICE_DESCRIPTIONW*>(buffer)->lpDescription = place_text(buffer, at, text);
    return TRUE;
  }
  const failure_actions fa = read_failure_actions(name);
  const std::wstring command = read_string(name, L"FailureCommand");
  const std::wstring reboot = read_string(name, L"RebootMessage");
  config_buffer layout(sizeof(SERVICE_FAILURE_ACTIONSW));
  const std::size_t actions_at = fa.actions.empty() ? 0 : layout.add(fa.actions.size() * sizeof(SC_ACTION));
  const std::size_t command_at = text_room(layout, command);
  const std::size_t reboot_at = text_room(layout, reboot);
  *bytes_needed = static_cast<DWORD>(layout.bytes());
  if (!buffer || size < layout.bytes()) return service_fail(ERROR_INSUFFICIENT_BUFFER);
  auto* out = reinterpret_cast<SERVICE_FAILURE_ACTIONSW*>(buffer);
  *out = SERVICE_FAILURE_ACTIONSW{fa.reset_period, nullptr, nullptr, static_cast<DWORD>(fa.actions.size()), nullptr};
  if (!fa.actions.empty()) {
    out->lpsaActions = reinterpret_cast<SC_ACTION*>(buffer + actions_at);
    std::memcpy(out->lpsaActions, fa.actions.data(), fa.actions.size() * sizeof(SC_ACTION));
  }
  out->lpCommand = place_text(buffer, command_at, command);
  out->lpRebootMsg = place_text(buffer, reboot_at, reboot);
  return TRUE;
}
