// SIDs: construction, validation, comparison, string forms and well-known SIDs.
#include <cstdio>
#include <cstring>
#include <cwctype>

#include "platform/security/detail/security_token.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

std::uint64_t authority_of(const SID* sid) {
  std::uint64_t v = 0;
  for (BYTE b : sid->IdentifierAuthority.Value) v = (v << 8) | b;
  return v;
}

}  // namespace

sid_image make_sid(std::uint64_t authority, std::initializer_list<DWORD> sub_authorities) {
  sid_image out(8 + 4 * sub_authorities.size());
  out[0] = SID_REVISION;
  out[1] = static_cast<BYTE>(sub_authorities.size());
  for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<BYTE>(authority >> (8 * (5 - i)));
  std::size_t at = 8;
  for (DWORD s : sub_authorities) {
    std::memcpy(out.data() + at, &s, 4);
    at += 4;
  }
  return out;
}

bool sid_is_valid(const void* p) {
  if (!p) return false;
  const auto* sid = static_cast<const SID*>(p);
  return sid->Revision == SID_REVISION && sid->SubAuthorityCount <= SID_MAX_SUB_AUTHORITIES;
}

sid_image sid_image_of(const void* sid) {
  const BYTE* p = static_cast<const BYTE*>(sid);
  return sid_image(p, p + GetLengthSid(const_cast<void*>(sid)));
}

bool sid_equals(const sid_image& image, const void* sid) {
  return image.size() == GetLengthSid(const_cast<void*>(sid)) && std::memcmp(image.data(), sid, image.size()) == 0;
}

bool parse_sid_string(std::wstring_view text, sid_image& out) {
  if (text.size() < 4 || (text[0] != L'S' && text[0] != L's') || text[1] != L'-') return false;
  std::size_t at = 2;
  // Reads one decimal (or for the authority "0x" hex) number followed by '-' or the end.
  auto number = [&](std::uint64_t limit, bool allow_hex, std::uint64_t& value) {
    value = 0;
    int base = 10;
    if (allow_hex && at + 1 < text.size() && text[at] == L'0' && (text[at + 1] == L'x' || text[at + 1] == L'X')) {
      base = 16;
      at += 2;
    }
    const std::size_t start = at;
    while (at < text.size() && text[at] != L'-') {
      const wchar_t c = text[at];
      int digit;
      if (c >= L'0' && c <= L'9') digit = c - L'0';
      else if (base == 16 && std::iswxdigit(static_cast<wint_t>(c))) digit = std::towupper(static_cast<wint_t>(c)) - L'A' + 10;
      else return false;
      value = value * base + static_cast<std::uint64_t>(digit);
      if (value > limit) return false;
      ++at;
    }
    if (at == start) return false;
    if (at < text.size()) {
      ++at;  // the '-'
      if (at == text.size()) return false;  // a trailing '-'
    }
    return true;
  };
  std::uint64_t revision = 0, authority = 0;
  if (!number(0xFF, false, revision) || revision != SID_REVISION || at == text.size()) return false;
  if (!number(0xFFFFFFFFFFFFULL, true, authority)) return false;
  std::vector<DWORD> subs;
  while (at < text.size()) {
    std::uint64_t s = 0;
    if (subs.size() == SID_MAX_SUB_AUTHORITIES || !number(0xFFFFFFFFULL, false, s)) return false;
    subs.push_back(static_cast<DWORD>(s));
  }
  out = make_sid(authority, {});
  out[1] = static_cast<BYTE>(subs.size());
  out.resize(8 + 4 * subs.size());
  if (!subs.empty()) std::memcpy(out.data() + 8, subs.data(), 4 * subs.size());
  return true;
}

std::wstring sid_string(const SID* sid) {
  std::wstring s = L"S-" + std::to_wstring(sid->Revision) + L"-";
  const std::uint64_t authority = authority_of(sid);
  if (authority >> 32) {
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%012llX", static_cast<unsigned long long>(authority));
    s += hex;
  } else {
    s += std::to_wstring(authority);
  }
  for (BYTE i = 0; i < sid->SubAuthorityCount; ++i) s += L"-" + std::to_wstring(sid->SubAuthority[i]);
  return s;
}

sid_image profile_user_sid() { return profile_user_sid(current_machine().profile()); }

sid_image profile_user_sid(const machine_profile& profile) {
  sid_image out;
  if (!parse_sid_string(profile.user_sid, out)) {
    out = make_sid(5, {21, 0, 0, 0, 1001});  // a broken profile still gets a well-formed local user
  }
  return out;
}

sid_image sid_with_rid(sid_image base, DWORD rid) {
  base[1] += 1;
  const std::size_t at = base.size();
  base.resize(at + 4);
  std::memcpy(base.data() + at, &rid, 4);
  return base;
}

sid_image machine_domain_sid() {
  sid_image user = profile_user_sid();
  if (user[1] > 0) {
    user[1] -= 1;
    user.resize(user.size() - 4);
  }
  return user;
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

namespace {

struct alias {
  const wchar_t* name;
  const wchar_t* sid;  // nullptr for the machine-domain relative ones
  DWORD domain_rid;
};

// The aliases of security descriptor strings that name machine-independent or local SIDs.
constexpr alias k_aliases[] = {
    {L"AN", L"S-1-5-7", 0},        {L"AO", L"S-1-5-32-548", 0},   {L"AU", L"S-1-5-11", 0},
    {L"BA", L"S-1-5-32-544", 0},   {L"BG", L"S-1-5-32-546", 0},   {L"BO", L"S-1-5-32-551", 0},
    {L"BU", L"S-1-5-32-545", 0},   {L"CG", L"S-1-3-1", 0},        {L"CO", L"S-1-3-0", 0},
    {L"HI", L"S-1-16-12288", 0},   {L"IU", L"S-1-5-4", 0},        {L"LS", L"S-1-5-19", 0},
    {L"LW", L"S-1-16-4096", 0},    {L"ME", L"S-1-16-8192", 0},    {L"NO", L"S-1-5-32-556", 0},
    {L"NS", L"S-1-5-20", 0},       {L"NU", L"S-1-5-2", 0},        {L"OW", L"S-1-3-4", 0},
    {L"PO", L"S-1-5-32-550", 0},   {L"PS", L"S-1-5-10", 0},       {L"PU", L"S-1-5-32-547", 0},
    {L"RC", L"S-1-5-12", 0},       {L"RD", L"S-1-5-32-555", 0},   {L"SI", L"S-1-16-16384", 0},
    {L"SO", L"S-1-5-32-549", 0},   {L"SU", L"S-1-5-6", 0},        {L"SY", L"S-1-5-18", 0},
    {L"WD", L"S-1-1-0", 0},        {L"LA", nullptr, DOMAIN_USER_RID_ADMIN},
    {L"LG", nullptr, DOMAIN_USER_RID_GUEST},
};

PSID copy_to_local(const sid_image& image) {
  void* p = LocalAlloc(LMEM_FIXED, image.size());
  if (p) std::memcpy(p, image.data(), image.size());
  return p;
}


}  // namespace

BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0, DWORD s1,
                                     DWORD s2, DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid) {
  if (!authority || !sid) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  if (count > 8) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  const DWORD subs[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
  auto* out = static_cast<SID*>(LocalAlloc(LMEM_FIXED, GetSidLengthRequired(count)));
  if (!out) return FALSE;
  out->Revision = SID_REVISION;
  out->SubAuthorityCount = count;
  out->IdentifierAuthority = *authority;
  std::memcpy(out->SubAuthority, subs, 4u * count);
  *sid = out;
  return TRUE;
}

PVOID WINAPI FreeSid(PSID sid) {
  LocalFree(sid);
  return nullptr;
}

BOOL WINAPI InitializeSid(PSID sid, PSID_IDENTIFIER_AUTHORITY authority, BYTE count) {
  if (!sid || !authority) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  if (count > SID_MAX_SUB_AUTHORITIES) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* out = static_cast<SID*>(sid);
  out->Revision = SID_REVISION;
  out->SubAuthorityCount = count;
  out->IdentifierAuthority = *authority;
  return TRUE;
}

DWORD WINAPI GetSidLengthRequired(UCHAR count) { return 8 + 4u * count; }

PSID_IDENTIFIER_AUTHORITY WINAPI GetSidIdentifierAuthority(PSID sid) {
  SetLastError(ERROR_SUCCESS);
  return &static_cast<SID*>(sid)->IdentifierAuthority;
}

PDWORD WINAPI GetSidSubAuthority(PSID sid, DWORD index) {
  SetLastError(ERROR_SUCCESS);
  return &static_cast<SID*>(sid)->SubAuthority[index];
}

PUCHAR WINAPI GetSidSubAuthorityCount(PSID sid) {
  SetLastError(ERROR_SUCCESS);
  return &static_cast<SID*>(sid)->SubAuthorityCount;
}

DWORD WINAPI GetLengthSid(PSID sid) {
  return sid_is_valid(sid) ? GetSidLengthRequired(static_cast<SID*>(sid)->SubAuthorityCount) : 0;
}

BOOL WINAPI IsValidSid(PSID sid) { return sid_is_valid(sid) ? TRUE : FALSE; }

BOOL WINAPI EqualSid(PSID a, PSID b) {
  if (!sid_is_valid(a) || !sid_is_valid(b)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  // Windows reports "not equal" with a cleared last error so that callers can tell it from a failure.
  SetLastError(ERROR_SUCCESS);
  return GetLengthSid(a) == GetLengthSid(b) && std::memcmp(a, b, GetLengthSid(a)) == 0;
}

BOOL WINAPI EqualPrefixSid(PSID a, PSID b) {
  if (!sid_is_valid(a) || !sid_is_valid(b)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  const auto* x = static_cast<const SID*>(a);
  const auto* y = static_cast<const SID*>(b);
  if (x->SubAuthorityCount != y->SubAuthorityCount) return FALSE;
  if (std::memcmp(x, y, 8) != 0) return FALSE;
  const int prefix = x->SubAuthorityCount ? x->SubAuthorityCount - 1 : 0;
  return std::memcmp(x->SubAuthority, y->SubAuthority, 4u * prefix) == 0;
}

BOOL WINAPI CopySid(DWORD destination_length, PSID destination, PSID source) {
  if (!sid_is_valid(source)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  const DWORD needed = GetLengthSid(source);
  if (destination_length < needed || !destination) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memmove(destination, source, needed);
  return TRUE;
}

BOOL WINAPI ConvertSidToStringSidW(PSID sid, LPWSTR* string_sid) {
  if (!string_sid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!sid_is_valid(sid)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  const std::wstring text = sid_string(static_cast<const SID*>(sid));
  auto* out = static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(wchar_t)));
  if (!out) return FALSE;
  std::wmemcpy(out, text.c_str(), text.size() + 1);
  *string_sid = out;
  return TRUE;
}

BOOL WINAPI ConvertStringSidToSidW(LPCWSTR string_sid, PSID* sid) {
  if (!string_sid || !sid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring_view text(string_sid);
  sid_image image;
  bool ok = false;
  if (text.size() == 2) {
    for (const alias& a : k_aliases) {
      if (text != a.name) continue;
      if (a.sid) ok = parse_sid_string(a.sid, image);
      else image = sid_with_rid(machine_domain_sid(), a.domain_rid), ok = true;
      break;
    }
  } else {
    ok = parse_sid_string(text, image);
  }
  if (!ok) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  PSID out = copy_to_local(image);
  if (!out) return FALSE;
  *sid = out;
  return TRUE;
}
