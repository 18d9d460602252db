// The machine id (see machine_id.h).
#include "telemetry/installer/events/machine_id.h"

#include <array>

#include "platform/base/wide.h"

namespace plx::antivirus::events {

namespace {

constexpr DWORD kSidBytes = 68;
constexpr DWORD kDomainChars = 128;

std::wstring ComputerAccountSid() {
  wchar_t computer[16] = {};
  DWORD computer_chars = 16;
  if (!GetComputerNameW(computer, &computer_chars)) return {};
  std::vector<BYTE> sid(kSidBytes);
  std::vector<wchar_t> domain(kDomainChars);
  DWORD sid_bytes = kSidBytes;
  DWORD domain_chars = kDomainChars;
  SID_NAME_USE use{};
  if (!LookupAccountNameW(nullptr, computer, sid.data(), &sid_bytes, domain.data(), &domain_chars, &use)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || sid_bytes > kSidBytes) return {};
    // Only the domain may grow; the one retry uses the size asked for.
    if (domain_chars > kDomainChars) domain.resize(domain_chars);
    sid_bytes = kSidBytes;
    domain_chars = static_cast<DWORD>(domain.size());
    if (!LookupAccountNameW(nullptr, computer, sid.data(), &sid_bytes, domain.data(), &domain_chars, &use)) return {};
  }
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid.data(), &text)) return {};
  std::wstring result(text);
  LocalFree(text);
  return result;
}

DWORD SystemVolumeSerial() {
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 0;
  std::wstring root(system, length);
  const std::size_t separator = root.find_first_of(L"\\/");
  if (separator == std::wstring::npos) return 0;
  root.resize(separator + 1);
  DWORD serial = 0;
  if (!GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return 0;
  return serial;
}

constexpr std::array<std::uint8_t, 256> MakeCrcTable() {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    std::uint8_t crc = static_cast<std::uint8_t>(i);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    table[i] = crc;
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

bool GetMachineIdSources(std::wstring& sid, DWORD& serial) {
  sid = ComputerAccountSid();
  serial = SystemVolumeSerial();
  return true;
}

std::uint8_t Crc8(const std::uint8_t* data, std::size_t size) {
  std::uint8_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) crc = kCrcTable[crc ^ data[i]];
  return crc;
}

bool MakeMachineId(const std::wstring& sid, DWORD serial, std::string& machine_id) {
  std::uint8_t bytes[25] = {};
  if (!sid.empty()) {
    const std::vector<std::uint8_t> digest = Sha1Digest(platform::to_utf16le(sid));
    for (std::size_t i = 0; i < digest.size() && i < 20; ++i) bytes[i] = digest[i];
  }
  bytes[20] = static_cast<std::uint8_t>(serial >> 24);
  bytes[21] = static_cast<std::uint8_t>(serial >> 16);
  bytes[22] = static_cast<std::uint8_t>(serial >> 8);
  bytes[23] = static_cast<std::uint8_t>(serial);
  if (!sid.empty() || serial != 0) bytes[24] = static_cast<std::uint8_t>(Crc8(bytes, 24) ^ 0x55);
  static const char kDigits[] = "0123456789ABCDEF";
  machine_id.clear();
  for (const std::uint8_t byte : bytes) {
    machine_id.push_back(kDigits[byte >> 4]);
    machine_id.push_back(kDigits[byte & 0x0F]);
  }
  return true;
}

std::vector<std::uint8_t> Sha1Digest(const std::vector<std::uint8_t>& bytes) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return {};
  std::vector<std::uint8_t> value;
  HCRYPTHASH hash = 0;
  if (CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash)) {
    DWORD size = 0;
    DWORD size_length = sizeof size;
    if (CryptHashData(hash, bytes.data(), static_cast<DWORD>(bytes.size()), 0) &&
        CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &size_length, 0) && size == 20) {
      value.resize(size);
      DWORD length = size;
      if (!CryptGetHashParam(hash, HP_HASHVAL, value.data(), &length, 0) || length != 20) value.clear();
    }
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(provider, 0);
  return value;
}

}  // namespace plx::antivirus::events
