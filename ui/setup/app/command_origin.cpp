// The origin rule of page commands (see command_origin.h).
#include "ui/setup/app/command_origin.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <string_view>

namespace plx::setup_commands {

namespace {

std::wstring Lower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(c));
  return out;
}

// The host of an authority ("user@host:port", "[::1]:443"), lower-case.
std::wstring HostOfAuthority(std::wstring_view authority) {
  // The last "@" ends the user part, so "a@b@host:443" leaves "host:443".
  if (const std::size_t at = authority.rfind(L'@'); at != std::wstring_view::npos) authority.remove_prefix(at + 1);
  // An IPv6 literal has colons of its own, so it is taken up to its bracket before the port is
  // cut: "[::1]:443" gives "[::1]". Without the closing bracket there is no host.
  if (!authority.empty() && authority.front() == L'[') {
    const std::size_t close = authority.find(L']');
    return close == std::wstring_view::npos ? std::wstring() : Lower(authority.substr(0, close + 1));
  }
  return Lower(authority.substr(0, authority.find(L':')));
}

}  // namespace

std::wstring DocumentUrlOf(HELEMENT element, bool* known) {
  std::wstring url;
  const bool answered =
      element && HTMLayoutGetElementDocumentUrl(
                     element,
                     [](LPCWSTR text, UINT length, LPVOID into) {
                       static_cast<std::wstring*>(into)->assign(text ? text : L"", text ? length : 0);
                     },
                     &url) == HL_OK;
  // The window's own page also gives an empty address, so only `known` tells it from an element
  // without an answer.
  if (known) *known = answered;
  return answered ? url : std::wstring();
}

// The port goes too: "Host:443/path?" gives "host".
std::wstring IpmHost(const std::wstring& ipm_server) {
  const std::wstring_view value(ipm_server);
  return HostOfAuthority(value.substr(0, value.find_first_of(L"/?#")));
}

bool IsTrustedDocument(const std::wstring& url, const std::wstring& ipm_host) {
  const std::size_t scheme_end = url.find(L"://");
  const std::wstring scheme = scheme_end == std::wstring::npos ? std::wstring() : Lower(url.substr(0, scheme_end));
  // An empty address has no scheme and passes here, so callers must test `known` from
  // DocumentUrlOf first.
  if (scheme != L"http" && scheme != L"https") return true;  // the engine loads nothing else from outside
  if (scheme != L"https" || ipm_host.empty()) return false;
  const std::wstring_view rest = std::wstring_view(url).substr(scheme_end + 3);
  // Ports are dropped on both sides and so play no part in the comparison.
  return HostOfAuthority(rest.substr(0, rest.find_first_of(L"/?#"))) == Lower(ipm_host);
}

std::int32_t ReadInt(std::wstring_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::iswspace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
  long long value = 0;
  // The cap at each digit keeps long text from overflowing. It is one above INT_MAX so that
  // "-2147483648" survives the negation; "99999999999" ends as 2147483647 in the clamp.
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
    value = std::min<long long>(value * 10 + (text[at] - L'0'), static_cast<long long>(INT_MAX) + 1);
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace plx::setup_commands
