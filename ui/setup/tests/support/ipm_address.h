// The in-product-messaging address as the tests read it (and the machine's now as it counts time): its scheme, its server part up to the query, and its
// keys in order with their values as sent and percent-decoded; and the check that the keys keep the
// address's fixed order (optional keys may be missing, the configured extra keys sit in key order before the
// window size).
//
// Threading: pure functions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding/url_encoding.h"
#include "framework/strings/conversions.h"
#include "platform/windows.h"

namespace plx::setup_testing {

// The machine's now in whole seconds since 1970, as the address's install time counts.
inline std::int64_t ipm_now_seconds() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  return (ticks - 116444736000000000) / 10'000'000;
}

struct ipm_key {
  std::wstring name;   // decoded
  std::wstring sent;   // the value as it stands in the address
  std::wstring value;  // decoded
};

struct ipm_address {
  std::wstring scheme;
  std::wstring server;  // up to and with the "?"
  std::vector<ipm_key> keys;

  // The key's decoded value, "" for a missing key (find() tells which).
  std::wstring operator[](std::wstring_view name) const {
    const auto key = find(name);
    return key ? key->value : std::wstring();
  }
  const ipm_key* find(std::wstring_view name) const {
    const auto at = std::find_if(keys.begin(), keys.end(), [&](const ipm_key& k) { return k.name == name; });
    return at == keys.end() ? nullptr : &*at;
  }
  std::vector<std::wstring> names() const {
    std::vector<std::wstring> list;
    for (const ipm_key& k : keys) list.push_back(k.name);
    return list;
  }
};

inline std::wstring ipm_decode(std::wstring_view text) {
  return strings::to_wide_utf8(net::UrlDecode(strings::to_narrow_utf8(text)));
}

// Splits at "://", the first "?", then at every "&" and the first "=" of each part.
inline ipm_address read_ipm_address(const std::wstring& url) {
  ipm_address address;
  const std::size_t scheme_end = url.find(L"://");
  if (scheme_end == std::wstring::npos) return address;
  address.scheme = url.substr(0, scheme_end);
  const std::size_t query = url.find(L'?', scheme_end);
  if (query == std::wstring::npos) return address;
  address.server = url.substr(scheme_end + 3, query + 1 - (scheme_end + 3));
  std::size_t start = query + 1;
  while (start <= url.size()) {
    const std::size_t end = std::min(url.find(L'&', start), url.size());
    const std::wstring part = url.substr(start, end - start);
    const std::size_t equals = part.find(L'=');
    const std::wstring name = part.substr(0, equals);
    const std::wstring sent = equals == std::wstring::npos ? L"" : part.substr(equals + 1);
    address.keys.push_back({ipm_decode(name), sent, ipm_decode(sent)});
    start = end + 1;
  }
  return address;
}

// The address's own keys in their order; true marks the ones that are always there.
struct ipm_key_rule {
  const wchar_t* name;
  bool always;
};
inline constexpr ipm_key_rule k_ipm_key_order[] = {
    {L"action", true},  {L"p_elm", true},      {L"p_pro", true},       {L"p_acp", false},   {L"p_osv", true},
    {L"p_cpua", true},  {L"p_lid", true},      {L"repoid", false},     {L"p_lan", true},    {L"p_time", false},
    {L"p_age", false},  {L"p_lng", true},      {L"p_vep", false},      {L"p_ves", false},   {L"p_vbd", false},
    {L"p_hid", true},   {L"p_bld", true},      {L"p_adp", false},      {L"p_midex", false}, {L"p_chs", false},
    {L"p_chr", false},  {L"p_gccc", false},    {L"p_scr", true},       {L"p_dsp", false},   {L"p_sbi", true},
    {L"p_ram", false},  {L"p_wndwidth", true}, {L"p_wndheight", true}, {L"p_srid", true},   {L"p_pmpiv", false},
    {L"p_pmvs", false}, {L"p_pav", true},
};

// Empty when `names` keeps the order (with `extra` the configured extra keys, given in key order), else what
// is wrong.
inline std::string ipm_key_order_fault(const std::vector<std::wstring>& names,
                                       const std::vector<std::wstring>& extra = {}) {
  std::vector<std::wstring> expected;
  for (const ipm_key_rule& rule : k_ipm_key_order) {
    if (std::wstring_view(rule.name) == L"p_wndwidth") expected.insert(expected.end(), extra.begin(), extra.end());
    if (rule.always || std::find(names.begin(), names.end(), rule.name) != names.end()) expected.push_back(rule.name);
  }
  if (names == expected) return {};
  std::string text = "keys:";
  for (const std::wstring& n : names) text += " " + strings::to_narrow_utf8(n);
  text += "\nexpected:";
  for (const std::wstring& n : expected) text += " " + strings::to_narrow_utf8(n);
  return text;
}

}  // namespace plx::setup_testing
