#include "system/hardware/smbios_info.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/windows.h"

namespace plx::utils {

namespace {

constexpr DWORD kNotFound = 1168;         // ERROR_NOT_FOUND
constexpr DWORD kInvalidVersion = 1816;   // the table is older than version 2

class table {
 public:
  table(const std::uint8_t* data, std::size_t size, unsigned version) : data_(data), size_(size), version_(version) {}

  unsigned version() const { return version_; }

  // The `instance`-th structure (1-based) of `type`: its start and formatted length; false when absent.
  bool find(std::uint8_t type, unsigned instance, std::size_t& start, std::size_t& length) const {
    std::size_t at = 0;
    while (size_ - at >= 4) {
      const std::size_t formatted = data_[at + 1];
      if (formatted < 4 || formatted > size_ - at) return false;
      if (data_[at] == type && --instance == 0) {
        start = at;
        length = formatted;
        return true;
      }
      if (data_[at] == 127) return false;
      // The string set ends at a double NUL.
      std::size_t next = at + formatted;
      while (next + 1 < size_ && !(data_[next] == 0 && data_[next + 1] == 0)) ++next;
      if (next + 1 >= size_) return false;
      at = next + 2;
    }
    return false;
  }

  // The string that the byte at `offset` of the structure numbers; empty when absent.
  std::string string_at(std::size_t start, std::size_t length, std::size_t offset) const {
    if (offset >= length) return {};
    unsigned index = data_[start + offset];
    if (index == 0) return {};
    std::size_t at = start + length;
    while (at < size_) {
      std::size_t end = at;
      while (end < size_ && data_[end] != 0) ++end;
      if (end == at) return {};  // the end of the set
      if (--index == 0) return trim(std::string(reinterpret_cast<const char*>(data_ + at), end - at));
      at = end + 1;
    }
    return {};
  }

  // `n` bytes at `offset` of the structure into `out`, when the structure holds them.
  bool bytes_at(std::size_t start, std::size_t length, std::size_t offset, std::uint8_t* out, std::size_t n) const {
    if (offset + n > length) return false;
    std::memcpy(out, data_ + start + offset, n);
    return true;
  }

 private:
  static std::string trim(std::string s) {
    const char* blanks = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
  }

  const std::uint8_t* data_;
  std::size_t size_;
  unsigned version_;  // major * 256 + minor
};

// "month/day/year" at midnight UTC; a year above 1899 has 1900 taken off, smaller ones count from 1900.
std::int64_t release_date(const std::string& text) {
  int month = 0, day = 0, year = 0;
  if (std::sscanf(text.c_str(), "%d/%d/%d", &month, &day, &year) != 3) return 0;
  if (year > 1899) year -= 1900;
  year += 1900;
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1970 || year > 9999) return 0;
  // Days from the civil date (proleptic Gregorian).
  const int y = year - (month <= 2);
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return (static_cast<std::int64_t>(era) * 146097 + doe - 719468) * 86400;
}

constexpr unsigned v(unsigned major, unsigned minor) { return major * 256 + minor; }

}  // namespace

SmbiosIdentity ParseSmbiosInfo(const std::uint8_t* raw, std::size_t size) {
  SmbiosIdentity info;
  if (!raw || size < 8) {
    info.result = kNotFound;
    return info;
  }
  const unsigned major = raw[1], minor = raw[2];
  if (major < 2) {
    info.result = kInvalidVersion;
    return info;
  }
  std::uint32_t length;
  std::memcpy(&length, raw + 4, 4);
  const table t(raw + 8, std::min<std::size_t>(length, size - 8), v(major, minor));
  std::size_t s = 0, n = 0;

  if (t.find(0, 1, s, n)) info.BiosReleaseDate = release_date(t.string_at(s, n, 8));
  if (t.find(1, 1, s, n)) {
    info.SystemInformationSN = t.string_at(s, n, 7);
    if (t.version() >= v(2, 1)) t.bytes_at(s, n, 8, info.SystemUUID, 16);
  }
  if (t.find(2, 1, s, n)) {
    info.BoardInformationSN = t.string_at(s, n, 7);
    info.BoardInformationTAG = t.string_at(s, n, 8);
  }
  if (t.find(3, 1, s, n)) {
    info.EnclosureInformatonSN = t.string_at(s, n, 7);
    info.EnclosureInformatonTAG = t.string_at(s, n, 8);
  }
  if (t.find(4, 1, s, n)) {
    t.bytes_at(s, n, 8, info.ProcessorID, 8);
    if (t.version() >= v(2, 3)) {
      info.ProcessorSN = t.string_at(s, n, 0x20);
      info.ProcessorTAG = t.string_at(s, n, 0x21);
    }
  }
  if (t.version() >= v(2, 3)) {
    for (unsigned instance = 1; instance <= 255 && t.find(17, instance, s, n); ++instance) {
      info.MemoryPN += t.string_at(s, n, 0x1A);
      info.MemorySN += t.string_at(s, n, 0x18);
      info.MemoryTAG += t.string_at(s, n, 0x19);
    }
  }
  if (t.version() >= v(2, 1) && t.find(22, 1, s, n)) info.BatterySN = t.string_at(s, n, 7);
  if (t.version() >= v(2, 3) && t.find(39, 1, s, n)) {
    info.PowerSupplyPN = t.string_at(s, n, 0x0A);
    info.PowerSupplySN = t.string_at(s, n, 0x08);
    info.PowerSupplyTAG = t.string_at(s, n, 0x09);
  }
  return info;
}

SmbiosIdentity ReadSmbiosInfo() {
  const UINT size = GetSystemFirmwareTable(RSMB, 0, nullptr, 0);
  if (size == 0) {
    SmbiosIdentity info;
    info.result = kNotFound;
    return info;
  }
  std::vector<std::uint8_t> raw(std::size_t{size} + 1024, 0);
  const UINT read = GetSystemFirmwareTable(RSMB, 0, raw.data(), static_cast<DWORD>(raw.size()));
  if (read == 0 || read > raw.size()) {
    SmbiosIdentity info;
    info.result = kNotFound;
    return info;
  }
  return ParseSmbiosInfo(raw.data(), read);
}

}  // namespace plx::utils
