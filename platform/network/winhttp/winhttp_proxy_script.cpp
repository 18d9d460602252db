// WinHttpGetProxyForUrl: fetches the configuration script through this WinHTTP and runs it in the sandbox.
#include <cstring>
#include <string>
#include <vector>

#include "platform/network/detail/proxy_script_sandbox.h"
#include "platform/network/detail/winhttp_objects.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/network/winhttp/winhttp.h"

using namespace plx::platform::detail::winhttp;

namespace {

constexpr DWORD k_script_limit = 1u << 20;

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

struct closer {
  HINTERNET handle = nullptr;
  ~closer() {
    if (handle) WinHttpCloseHandle(handle);
  }
};

// The script's bytes, or false when it cannot be had (no answer, not 200, too large).
bool fetch_script(const std::wstring& url, std::string* script) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return false;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo) object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (const auto hash = object.find(L'#'); hash != std::wstring::npos) object.resize(hash);
  closer session{WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0)};
  if (!session.handle) return false;
  closer connection{WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0)};
  if (!connection.handle) return false;
  closer request{WinHttpOpenRequest(connection.handle, L"GET", object.empty() ? L"/" : object.c_str(), nullptr, nullptr,
                                    nullptr, parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0)};
  if (!request.handle || !WinHttpSendRequest(request.handle, nullptr, 0, nullptr, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.handle, nullptr)) {
    return false;
  }
  DWORD status = 0;
  DWORD length = sizeof(status);
  if (!WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status,
                           &length, nullptr) ||
      status != 200) {
    return false;
  }
  std::vector<char> buffer(65536);
  for (;;) {
    DWORD read = 0;
    if (!WinHttpReadData(request.handle, buffer.data(), static_cast<DWORD>(buffer.size()), &read)) return false;
    if (read == 0) return true;
    if (script->size() + read > k_script_limit) return false;
    script->append(buffer.data(), read);
  }
}

std::string trim(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "PROXY a:1; DIRECT" → "a:1"; other kinds keep their scheme ("socks=b:2").
std::string proxy_list(const std::string& answer) {
  std::string list;
  std::size_t start = 0;
  while (start <= answer.size()) {
    std::size_t end = answer.find(';', start);
    if (end == std::string::npos) end = answer.size();
    const std::string entry = trim(answer.substr(start, end - start));
    start = end + 1;
    const std::size_t blank = entry.find_first_of(" \t");
    if (blank == std::string::npos) continue;
    std::string kind = entry.substr(0, blank);
    for (auto& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string where = trim(entry.substr(blank));
    if (where.empty()) continue;
    std::string item;
    if (kind == "PROXY" || kind == "HTTP") {
      item = where;
    } else if (kind == "HTTPS") {
      item = "https=" + where;
    } else if (kind == "SOCKS" || kind == "SOCKS4" || kind == "SOCKS5") {
      item = "socks=" + where;
    } else {
      continue;
    }
    list += (list.empty() ? "" : ";") + item;
  }
  return list;
}

LPWSTR global_copy(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(GlobalAlloc(GMEM_FIXED, (text.size() + 1) * sizeof(wchar_t)));
  if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return out;
}

}  // namespace

BOOL WINAPI WinHttpGetProxyForUrl(HINTERNET session, LPCWSTR url, WINHTTP_AUTOPROXY_OPTIONS* options,
                                  WINHTTP_PROXY_INFO* proxy_info) {
  if (!find_as<session_object>(session, kind::session)) return FALSE;
  if (!url || !options || !proxy_info) return fail(ERROR_INVALID_PARAMETER);
  if (!(options->dwFlags & WINHTTP_AUTOPROXY_CONFIG_URL) || !options->lpszAutoConfigUrl ||
      !*options->lpszAutoConfigUrl) {
    return fail(ERROR_WINHTTP_AUTODETECTION_FAILED);
  }
  URL_COMPONENTS target{};
  target.dwStructSize = sizeof(target);
  target.dwHostNameLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url, 0, 0, &target)) return FALSE;
  const std::string host = plx::platform::to_utf8(std::wstring(target.lpszHostName, target.dwHostNameLength));
  std::string script;
  if (!fetch_script(options->lpszAutoConfigUrl, &script)) return fail(ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT);
  const auto outcome = plx::platform::detail::run_proxy_script(script, plx::platform::to_utf8(url), host,
                                                                plx::platform::detail::machine_proxy_script_clock());
  if (!outcome.ok) return fail(ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT);
  const std::string list = proxy_list(outcome.result);
  *proxy_info = {};
  if (list.empty()) {
    proxy_info->dwAccessType = WINHTTP_ACCESS_TYPE_NO_PROXY;
  } else {
    proxy_info->dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    proxy_info->lpszProxy = global_copy(plx::platform::from_utf8(list));
    if (!proxy_info->lpszProxy) return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  SetLastError(0);
  return TRUE;
}
