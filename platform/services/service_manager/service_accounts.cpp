// The accounts services run under (see detail/service_accounts.h).
#include "platform/services/detail/service_accounts.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/base/wide.h"
#include "platform/machine/machine.h"
#include "platform/security/detail/accounts.h"
#include "platform/services/service_manager/services.h"

namespace plx::platform::detail {

namespace {

constexpr std::size_t k_salt_bytes = 16;
constexpr std::size_t k_hash_bytes = 32;
constexpr int k_rounds = 10000;

// The manager's secret of a service: a file of the machine root, out of reach of the machine's programs.
std::filesystem::path secret_file(std::wstring_view service) {
  return current_machine().root() / "service_secrets" / (to_utf8(upcase(std::wstring(service))) + ".secret");
}

std::array<BYTE, k_hash_bytes> password_hash(const std::wstring& password, const BYTE* salt) {
  const std::vector<std::uint8_t> bytes = to_utf16le(password);
  std::array<BYTE, k_hash_bytes> out{};
  PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), salt,
                    static_cast<int>(k_salt_bytes), k_rounds, EVP_sha256(), static_cast<int>(out.size()), out.data());
  return out;
}

// "NT AUTHORITY\..." or the bare name of a service account.
bool named(std::wstring_view name, std::initializer_list<const wchar_t*> forms) {
  for (const wchar_t* form : forms) {
    if (iequals(name, form)) return true;
  }
  return false;
}

bool is_local_system(std::wstring_view name) { return name.empty() || named(name, {L"LocalSystem", L".\\LocalSystem"}); }
bool is_local_service(std::wstring_view name) {
  return named(name, {L"NT AUTHORITY\\LocalService", L"NT AUTHORITY\\LOCAL SERVICE"});
}
bool is_network_service(std::wstring_view name) {
  return named(name, {L"NT AUTHORITY\\NetworkService", L"NT AUTHORITY\\NETWORK SERVICE"});
}
constexpr std::wstring_view k_virtual_prefix = L"NT SERVICE\\";
bool is_virtual(std::wstring_view name) {
  return name.size() > k_virtual_prefix.size() && iequals(name.substr(0, k_virtual_prefix.size()), k_virtual_prefix);
}

// The SID of a virtual service account: S-1-5-80 and the SHA-1 of the upper-case service name in UTF-16LE,
// read as five little-endian sub-authorities.
sid_image virtual_account_sid(std::wstring_view service) {
  const std::vector<std::uint8_t> bytes = to_utf16le(upcase(std::wstring(service)));
  BYTE digest[SHA_DIGEST_LENGTH];
  SHA1(bytes.data(), bytes.size(), digest);
  DWORD parts[5];
  for (int i = 0; i < 5; ++i) {
    parts[i] = static_cast<DWORD>(digest[4 * i]) | static_cast<DWORD>(digest[4 * i + 1]) << 8 |
               static_cast<DWORD>(digest[4 * i + 2]) << 16 | static_cast<DWORD>(digest[4 * i + 3]) << 24;
  }
  return make_sid(5, {80u, parts[0], parts[1], parts[2], parts[3], parts[4]});
}

// The password the machine's account database holds for a user: "user_password" for the profile's user,
// "password" of an entry of "accounts" for the others; empty when none is given.
std::wstring account_password(const account& a) {
  const auto& p = current_machine().profile();
  if (a.sid == profile_user_sid()) return from_utf8(p.document.get("user_password", "").asString());
  const Json::Value& list = p.document["accounts"];
  if (!list.isArray()) return {};
  for (const Json::Value& entry : list) {
    if (entry.isObject() && iequals(from_utf8(entry.get("name", "").asString()), a.name)) {
      return from_utf8(entry.get("password", "").asString());
    }
  }
  return {};
}

bool stored_password_matches(std::wstring_view service, const std::wstring& password) {
  BYTE image[k_salt_bytes + k_hash_bytes] = {};
  std::ifstream in(secret_file(service), std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(image), sizeof image) || in.peek() != EOF) return false;
  const auto hash = password_hash(password, image);
  return CRYPTO_memcmp(hash.data(), image + k_salt_bytes, k_hash_bytes) == 0;
}

std::wstring user_part(std::wstring_view name) {
  if (name.size() > 2 && name[0] == L'.' && name[1] == L'\\') return std::wstring(name.substr(2));
  return std::wstring(name);
}

}  // namespace

bool is_builtin_service_account(std::wstring_view object_name) {
  return is_local_system(object_name) || is_local_service(object_name) || is_network_service(object_name) ||
         is_virtual(object_name);
}

std::optional<token_identity> service_logon(std::wstring_view service, std::wstring_view object_name, DWORD& error) {
  token_identity who;
  who.session = 0;
  if (is_local_system(object_name)) {
    who.kind = token_kind::system;
    who.user = make_sid(5, {18u});
    return who;
  }
  if (is_local_service(object_name) || is_network_service(object_name) || is_virtual(object_name)) {
    who.kind = token_kind::service;
    who.user = is_virtual(object_name) ? virtual_account_sid(object_name.substr(k_virtual_prefix.size()))
               : make_sid(5, {is_local_service(object_name) ? 19u : 20u});
    return who;
  }
  const std::optional<account> user = find_account(user_part(object_name));
  if (!user || !stored_password_matches(service, account_password(*user))) {
    error = ERROR_SERVICE_LOGON_FAILED;
    return std::nullopt;
  }
  // A service logon is not filtered by UAC: an administrator's service has the full token.
  who.kind = user->is_admin ? token_kind::elevated_no_uac : token_kind::standard;
  who.user = user->sid;
  return who;
}

LSTATUS store_service_password(std::wstring_view service, std::wstring_view object_name, LPCWSTR password) {
  if (is_builtin_service_account(object_name)) {
    forget_service_password(service);
    return ERROR_SUCCESS;
  }
  BYTE image[k_salt_bytes + k_hash_bytes];
  if (RAND_bytes(image, static_cast<int>(k_salt_bytes)) != 1) return ERROR_NOT_ENOUGH_MEMORY;
  const auto hash = password_hash(password ? password : L"", image);
  std::memcpy(image + k_salt_bytes, hash.data(), k_hash_bytes);
  const std::filesystem::path file = secret_file(service);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out.write(reinterpret_cast<const char*>(image), sizeof image) || !out.flush()) return ERROR_WRITE_FAULT;
  return ERROR_SUCCESS;
}

void forget_service_password(std::wstring_view service) {
  std::error_code ec;
  std::filesystem::remove(secret_file(service), ec);
}

}  // namespace plx::platform::detail
