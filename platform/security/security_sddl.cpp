// The security descriptor definition language: "O:<sid>G:<sid>D:<flags>(<ace>)...S:<flags>(<ace>)...", each
// entry "(type;flags;rights;object;inherited object;sid)", converted into a self-relative descriptor.
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/security/detail/security_token.h"
#include "platform/base/errors.h"
#include "platform/security/security_descriptors.h"

namespace {

struct code {
  std::wstring_view text;
  DWORD value;
};

struct sid_alias {
  std::wstring_view alias;
  const wchar_t* sid;
};

// The alias, type, flag and right tables stay separate because the same letters recur with
// different meanings: WD is a SID here and a right in kRights, AU a SID here and an entry type in
// kAceTypes.
constexpr sid_alias kSidAliases[] = {
    {L"WD", L"S-1-1-0"},      {L"CO", L"S-1-3-0"},      {L"CG", L"S-1-3-1"},      {L"SY", L"S-1-5-18"},
    {L"BA", L"S-1-5-32-544"}, {L"BU", L"S-1-5-32-545"}, {L"BG", L"S-1-5-32-546"}, {L"PU", L"S-1-5-32-547"},
    {L"AU", L"S-1-5-11"},     {L"IU", L"S-1-5-4"},      {L"SU", L"S-1-5-6"},      {L"NS", L"S-1-5-20"},
    {L"LS", L"S-1-5-19"},     {L"PS", L"S-1-5-10"},     {L"BO", L"S-1-5-32-551"}, {L"LW", L"S-1-16-4096"},
    {L"ME", L"S-1-16-8192"},  {L"MP", L"S-1-16-8448"},  {L"HI", L"S-1-16-12288"}, {L"SI", L"S-1-16-16384"},
    {L"AC", L"S-1-15-2-1"},   {L"NU", L"S-1-5-2"},      {L"AN", L"S-1-5-7"},      {L"RD", L"S-1-5-32-555"},
};

constexpr code kAceTypes[] = {
    {L"A", ACCESS_ALLOWED_ACE_TYPE},
    {L"D", ACCESS_DENIED_ACE_TYPE},
    {L"AU", SYSTEM_AUDIT_ACE_TYPE},
    {L"ML", SYSTEM_MANDATORY_LABEL_ACE_TYPE},
};

constexpr code kAceFlags[] = {
    {L"OI", OBJECT_INHERIT_ACE}, {L"CI", CONTAINER_INHERIT_ACE},    {L"NP", NO_PROPAGATE_INHERIT_ACE},
    {L"IO", INHERIT_ONLY_ACE},   {L"ID", INHERITED_ACE},            {L"SA", SUCCESSFUL_ACCESS_ACE_FLAG},
    {L"FA", FAILED_ACCESS_ACE_FLAG},
};

// Each key must be two letters long, as parse_rights cuts its text into pairs. Some values are
// single bits and others, such as FA, are whole masks; both combine by OR.
constexpr code kRights[] = {
    {L"GA", 0x10000000}, {L"GR", 0x80000000}, {L"GW", 0x40000000}, {L"GX", 0x20000000}, {L"RC", 0x00020000},
    {L"SD", 0x00010000}, {L"WD", 0x00040000}, {L"WO", 0x00080000}, {L"RP", 0x00000010}, {L"WP", 0x00000020},
    {L"CC", 0x00000001}, {L"DC", 0x00000002}, {L"LC", 0x00000004}, {L"SW", 0x00000008}, {L"LO", 0x00000080},
    {L"DT", 0x00000040}, {L"CR", 0x00000100}, {L"FA", 0x001F01FF}, {L"FR", 0x00120089}, {L"FW", 0x00120116},
    {L"FX", 0x001200A0}, {L"KA", 0x000F003F}, {L"KR", 0x00020019}, {L"KW", 0x00020006}, {L"KX", 0x00020019},
    {L"NR", SYSTEM_MANDATORY_LABEL_NO_READ_UP}, {L"NW", SYSTEM_MANDATORY_LABEL_NO_WRITE_UP},
    {L"NX", SYSTEM_MANDATORY_LABEL_NO_EXECUTE_UP},
};

// Exact, case-sensitive match. The optional is needed because 0 is a real value: type "A" maps to
// it.
template <std::size_t N>
std::optional<DWORD> find_code(const code (&table)[N], std::wstring_view text) {
  for (const code& c : table) {
    if (c.text == text) return c.value;
  }
  return std::nullopt;
}

// The binary SID of an alias or an "S-1-..." text.
std::optional<std::vector<BYTE>> parse_sid(std::wstring_view text) {
  // The copy supplies the terminating null that ConvertStringSidToSidW needs and a view lacks.
  std::wstring full(text);
  for (const sid_alias& alias : kSidAliases) {
    if (alias.alias == text) full = alias.sid;
  }
  // An unknown alias such as "ZZ" stops here, so only text starting with "S-" reaches the
  // converter.
  if (full.size() < 2 || full[0] != L'S' || full[1] != L'-') return std::nullopt;
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(full.c_str(), &sid)) return std::nullopt;
  // The bytes are taken into a vector before the converter's allocation is released.
  std::vector<BYTE> result = plx::platform::detail::sid_image_of(sid);
  LocalFree(sid);
  return result;
}

// Two-letter codes run together, or a number ("0x1F01FF" or decimal).
std::optional<DWORD> parse_rights(std::wstring_view text) {
  // An empty rights field is valid and gives a mask of 0.
  if (text.empty()) return 0u;
  if (text[0] >= L'0' && text[0] <= L'9') {
    const std::wstring copy(text);
    wchar_t* end = nullptr;
    // Base 0 lets the prefix choose the radix: "0x20" is 32, "20" is 20, and a leading 0 means
    // octal. The check on `end` then refuses trailing text, as in "12GA".
    const unsigned long value = std::wcstoul(copy.c_str(), &end, 0);
    if (*end != L'\0' || value > 0xFFFFFFFFul) return std::nullopt;
    return static_cast<DWORD>(value);
  }
  if (text.size() % 2 != 0) return std::nullopt;
  DWORD rights = 0;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto right = find_code(kRights, text.substr(i, 2));
    if (!right) return std::nullopt;
    // "GRGX" gives 0x80000000 | 0x20000000 = 0xA0000000.
    rights |= *right;
  }
  return rights;
}

// An empty field gives 0, and "OICI" gives 0x1 | 0x2 = 0x3. One unknown pair rejects the whole
// field.
std::optional<BYTE> parse_ace_flags(std::wstring_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  BYTE flags = 0;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto flag = find_code(kAceFlags, text.substr(i, 2));
    if (!flag) return std::nullopt;
    flags |= static_cast<BYTE>(*flag);
  }
  return flags;
}

// Empty fields are kept, so n semicolons always give n + 1 fields: "A;;GA;;;WD" splits into six,
// three of them empty. The views point into `text`.
std::vector<std::wstring_view> split_fields(std::wstring_view text) {
  std::vector<std::wstring_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semicolon = text.find(L';', start);
    fields.push_back(text.substr(start, semicolon == std::wstring_view::npos ? std::wstring_view::npos
                                                                               : semicolon - start));
    if (semicolon == std::wstring_view::npos) return fields;
    start = semicolon + 1;
  }
}

// Every field is parsed before `aces` grows, so a rejected entry adds no bytes.
bool append_ace(std::vector<BYTE>& aces, std::wstring_view text) {
  const auto fields = split_fields(text);
  // The object and inherited object fields must be there but empty, since the entry layout written
  // below has no place for them.
  if (fields.size() != 6 || !fields[3].empty() || !fields[4].empty()) return false;
  const auto type = find_code(kAceTypes, fields[0]);
  const auto flags = parse_ace_flags(fields[1]);
  const auto rights = parse_rights(fields[2]);
  const auto sid = parse_sid(fields[5]);
  if (!type || !flags || !rights || !sid) return false;
  // The SID starts directly after the mask, where ACCESS_ALLOWED_ACE has SidStart; using that
  // struct's size would count the first 4 SID bytes twice. "WD" is a 12-byte SID, so its entry
  // takes 4 + 4 + 12 = 20.
  const std::size_t size = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + sid->size();
  ACE_HEADER header{static_cast<BYTE>(*type), *flags, static_cast<WORD>(size)};
  const std::size_t at = aces.size();
  aces.resize(at + size);
  std::memcpy(aces.data() + at, &header, sizeof(header));
  std::memcpy(aces.data() + at + sizeof(header), &*rights, sizeof(ACCESS_MASK));
  std::memcpy(aces.data() + at + sizeof(header) + sizeof(ACCESS_MASK), sid->data(), sid->size());
  return true;
}

struct parsed_acl {
  // Tells a missing component from one without entries: "D:" alone still yields an 8-byte ACL with
  // a count of 0, which in Windows grants nobody access.
  bool present = false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  std::vector<BYTE> bytes;  // the whole ACL
};

// "<flags>(<ace>)...", up to the end of `text`.
bool parse_acl(std::wstring_view text, bool dacl, parsed_acl& acl) {
  acl.present = true;
  std::size_t i = 0;
  // Flags may follow one another in any order up to the first parenthesis. For a DACL, "PAI" gives
  // 0x1000 | 0x0400 = 0x1400. At the last character substr returns just that one, so the
  // two-letter tests fail without reading past the end.
  while (i < text.size() && text[i] != L'(') {
    if (text.substr(i, 2) == L"AI") {
      acl.control |= dacl ? SE_DACL_AUTO_INHERITED : SE_SACL_AUTO_INHERITED;
      i += 2;
    } else if (text.substr(i, 2) == L"AR") {
      acl.control |= dacl ? SE_DACL_AUTO_INHERIT_REQ : SE_SACL_AUTO_INHERIT_REQ;
      i += 2;
    } else if (text[i] == L'P') {
      acl.control |= dacl ? SE_DACL_PROTECTED : SE_SACL_PROTECTED;
      i += 1;
    } else {
      return false;
    }
  }
  std::vector<BYTE> aces;
  WORD count = 0;
  while (i < text.size()) {
    if (text[i] != L'(') return false;
    // The first closing parenthesis ends the entry, so nesting is not supported, and only another
    // entry may follow.
    const std::size_t close = text.find(L')', i);
    if (close == std::wstring_view::npos || !append_ace(aces, text.substr(i + 1, close - i - 1))) return false;
    ++count;
    i = close + 1;
  }
  const std::size_t size = sizeof(ACL) + aces.size();
  // AclSize is a WORD. As each entry takes more than 8 bytes, this limit also rejects any text
  // long enough to wrap `count`.
  if (size > 0xFFFF) return false;
  ACL header{ACL_REVISION, 0, static_cast<WORD>(size), count, 0};
  acl.bytes.resize(size);
  std::memcpy(acl.bytes.data(), &header, sizeof(header));
  // With no entries the vector's data pointer may be null, which memcpy does not allow even for
  // zero bytes.
  if (!aces.empty()) std::memcpy(acl.bytes.data() + sizeof(ACL), aces.data(), aces.size());
  return true;
}

bool is_component_start(std::wstring_view text, std::size_t i) {
  return i + 1 < text.size() && text[i + 1] == L':' &&
         (text[i] == L'O' || text[i] == L'G' || text[i] == L'D' || text[i] == L'S');
}

}  // namespace

BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR string, DWORD revision,
                                                                 PSECURITY_DESCRIPTOR* descriptor, PULONG size) {
  if (!string || !descriptor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (revision != SDDL_REVISION_1) {
    SetLastError(ERROR_UNKNOWN_REVISION);
    return FALSE;
  }
  const std::wstring_view text(string);
  std::optional<std::vector<BYTE>> owner, group;
  parsed_acl dacl, sacl;
  std::size_t i = 0;
  while (i < text.size()) {
    // Matters for the start of the text; later rounds begin where the scan below stopped, which is
    // a component start or the end.
    if (!is_component_start(text, i)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const wchar_t kind = text[i];
    std::size_t end = i + 2;
    // A part runs to the next component start outside parentheses.
    int depth = 0;
    // In "O:BAG:SY" the scan starts at 2 and stops at 4, where "G:" begins, so the owner value is
    // "BA". Counting depth keeps a letter and colon inside an entry from ending the part.
    while (end < text.size() && (depth > 0 || !is_component_start(text, end))) {
      if (text[end] == L'(') ++depth;
      if (text[end] == L')') --depth;
      ++end;
    }
    const std::wstring_view value = text.substr(i + 2, end - i - 2);
    bool ok = true;
    // No default is needed, since is_component_start lets through just these four letters.
    switch (kind) {
      case L'O': ok = (owner = parse_sid(value)).has_value(); break;
      case L'G': ok = (group = parse_sid(value)).has_value(); break;
      case L'D': ok = parse_acl(value, true, dacl); break;
      case L'S': ok = parse_acl(value, false, sacl); break;
    }
    if (!ok) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    i = end;
  }

  // Zeroed offsets mean absent, the same rule parts_of reads by.
  SECURITY_DESCRIPTOR_RELATIVE header{};
  header.Revision = SECURITY_DESCRIPTOR_REVISION;
  header.Control = SE_SELF_RELATIVE | dacl.control | sacl.control;
  if (dacl.present) header.Control |= SE_DACL_PRESENT;
  if (sacl.present) header.Control |= SE_SACL_PRESENT;
  // Reserves room for the header so that out.size() is already the right offset for the first
  // part.
  std::vector<BYTE> out(sizeof(header));
  auto append = [&out](const std::vector<BYTE>& part, DWORD& field) {
    field = static_cast<DWORD>(out.size());
    out.insert(out.end(), part.begin(), part.end());
  };
  // For "O:BAG:SY" the 16-byte owner goes to 20 and the 12-byte group to 36, 48 bytes in all.
  if (sacl.present) append(sacl.bytes, header.Sacl);
  if (dacl.present) append(dacl.bytes, header.Dacl);
  if (owner) append(*owner, header.Owner);
  if (group) append(*group, header.Group);
  // Copied in last, because the appends above fill in the offsets.
  std::memcpy(out.data(), &header, sizeof(header));

  // The caller owns this block and releases it with LocalFree. `descriptor` and `size` are written
  // on success alone.
  void* memory = LocalAlloc(0, out.size());
  if (!memory) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::memcpy(memory, out.data(), out.size());
  *descriptor = memory;
  if (size) *size = static_cast<ULONG>(out.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
