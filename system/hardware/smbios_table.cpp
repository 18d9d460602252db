#include "system/hardware/smbios_table.h"

#include <charconv>
#include <ctime>
#include <new>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/machine/system_info/system_info.h"

namespace plx::systools {
namespace {

constexpr DWORD k_provider_rsmb = 0x52534D42;  // 'RSMB'
constexpr std::size_t k_largest_table = 1000000;
constexpr std::uint8_t k_end_of_table = 127;

using firmware_table_function = UINT(WINAPI*)(DWORD, DWORD, PVOID, DWORD);

std::string trim_blanks(std::string text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::uint32_t read_u32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// mm/dd/yyyy as 100-ns units since 1970 at local midnight; 0 for any other text.
std::int64_t bios_date(const std::string& text) {
  if (text.size() != 10) return 0;
  auto number = [&](std::size_t at, std::size_t count, int& out) {
    const char* begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, begin + count, out);
    return error == std::errc() && end == begin + count;
  };
  int month = 0, day = 0, year = 0;
  if (!number(0, 2, month) || !number(3, 2, day) || !number(6, 4, year)) return 0;
  std::tm date{};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  date.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&date);
  if (seconds == static_cast<std::time_t>(-1)) return 0;
  return static_cast<std::int64_t>(seconds) * 10000000;
}

}  // namespace

std::uint32_t SmbiosStructure::word(std::size_t p) const {
  if (p + 1 >= formatted.size()) return 0;
  std::uint32_t value = formatted[p] | (formatted[p + 1] << 8);
  if (p + 3 < formatted.size()) value |= static_cast<std::uint32_t>(formatted[p + 2] | (formatted[p + 3] << 8)) << 16;
  return value;
}

std::string SmbiosStructure::string(std::size_t p) const {
  if (p >= formatted.size()) return {};
  const std::size_t number = formatted[p];
  if (number == 0 || number > strings.size()) return {};
  return trim_blanks(strings[number - 1]);
}

std::uint8_t SmbiosStructure::byte_field(std::size_t p, std::size_t needed) const {
  return formatted.size() >= needed && p < formatted.size() ? formatted[p] : 0;
}

std::uint16_t SmbiosStructure::word_field(std::size_t p, std::size_t needed) const {
  if (formatted.size() < needed || p + 1 >= formatted.size()) return 0;
  return static_cast<std::uint16_t>(formatted[p] | (formatted[p + 1] << 8));
}

std::vector<std::uint8_t> ReadRawSmbios() {
  HMODULE kernel32 = GetModuleHandleW(L"Kernel32.dll");
  if (!kernel32)
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "GetModuleHandleW ({})",
                            "Kernel32.dll");
  const FARPROC address = GetProcAddress(kernel32, "GetSystemFirmwareTable");
  // The entry point's own signature.
  const auto read = reinterpret_cast<firmware_table_function>(reinterpret_cast<void (*)()>(address));
  if (!read)
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "GetProcAddress ({})",
                            "GetSystemFirmwareTable");
  const UINT size = read(k_provider_rsmb, 0, nullptr, 0);
  if (size == 0 || size > k_largest_table) return {};
  std::vector<std::uint8_t> raw;
  try {
    raw.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  const UINT got = read(k_provider_rsmb, 0, raw.data(), size);
  if (got == 0 || got > size) return {};
  return raw;
}

SmbiosTable::SmbiosTable() : SmbiosTable(ReadRawSmbios()) {}

SmbiosTable::SmbiosTable(const std::vector<std::uint8_t>& raw) { parse(raw); }

void SmbiosTable::parse(const std::vector<std::uint8_t>& raw) {
  if (raw.size() < 8) return;
  major_version = raw[1];
  minor_version = raw[2];
  const std::size_t length = read_u32(raw.data() + 4);
  if (raw.size() - 8 < length || length <= 4) return;
  const std::uint8_t* table = raw.data() + 8;
  std::size_t at = 0;
  for (;;) {
    if (at + 2 > length || table[at] == k_end_of_table) break;
    const std::size_t formatted = table[at + 1];
    // A structure shorter than its own header cannot be walked past safely.
    if (formatted < 4 || formatted > length - at) break;
    SmbiosStructure s;
    s.type = table[at];
    s.handle = static_cast<std::uint16_t>(table[at + 2] | (table[at + 3] << 8));
    s.formatted.assign(table + at, table + at + formatted);
    std::size_t p = at + formatted;
    if (p < length && table[p] == 0) ++p;  // an empty set ends with a double NUL
    while (p < length) {
      std::size_t end = p;
      while (end < length && table[end] != 0) ++end;
      if (end == p) break;
      s.strings.emplace_back(reinterpret_cast<const char*>(table + p), end - p);
      p = end + 1;
    }
    take(s);
    structures.push_back(std::move(s));
    const std::size_t next = p + 1;
    if (next >= length || length - next < 6) break;
    at = next;
  }
}

void SmbiosTable::take(const SmbiosStructure& s) {
  switch (s.type) {
    case 0:
      bios.vendor = s.string(4);
      bios.version = s.string(5);
      bios.release_date = bios_date(s.string(8));
      break;
    case 1:
      system_manufacturer = s.string(4);
      system_product_name = s.string(5);
      system_version = s.string(6);
      system_serial_number = s.string(7);
      system_family = s.string(0x1A);
      break;
    case 2:
      board_manufacturer = s.string(4);
      board_product = s.string(5);
      board_version = s.string(6);
      board_serial_number = s.string(7);
      break;
    case 4: {
      SmbiosProcessor p;
      p.socket_designation = s.string(4);
      p.manufacturer = s.string(7);
      p.processor_id[0] = s.word(8);
      p.processor_id[1] = s.word(12);
      p.version = s.string(0x10);
      p.core_count = s.byte_field(0x23, 0x24);
      if (p.core_count == 0xFF) p.core_count = s.word_field(0x2A, 0x2C);
      p.cores_enabled = s.byte_field(0x24, 0x25);
      if (p.cores_enabled == 0xFF) p.cores_enabled = s.word_field(0x2C, 0x2E);
      p.thread_count = s.byte_field(0x25, 0x26);
      if (p.thread_count == 0xFF) p.thread_count = s.word_field(0x2E, 0x30);
      p.external_clock = s.word_field(0x12, 0x14);
      p.maximum_speed = s.word_field(0x14, 0x16);
      p.current_speed = s.word_field(0x16, 24);
      processors.push_back(std::move(p));
      break;
    }
    default: break;
  }
}

}  // namespace plx::systools
