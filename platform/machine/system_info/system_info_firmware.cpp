// The machine's firmware: its type and the raw SMBIOS table Windows hands out through the 'RSMB' provider.
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/base/wide.h"

namespace {

using bytes = std::vector<BYTE>;

void put16(bytes& b, WORD v) {
  b.push_back(static_cast<BYTE>(v));
  b.push_back(static_cast<BYTE>(v >> 8));
}

// SMBIOS strings are 8-bit text; anything else becomes '?'.
std::string smbios_text(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  return out;
}

// The structure's formatted area followed by its string set and the double terminator.
void append_structure(bytes& table, const bytes& formatted, const std::vector<std::string>& strings) {
  table.insert(table.end(), formatted.begin(), formatted.end());
  bool any = false;
  for (const std::string& s : strings) {
    if (s.empty()) continue;
    table.insert(table.end(), s.begin(), s.end());
    table.push_back(0);
    any = true;
  }
  if (!any) table.push_back(0);
  table.push_back(0);
}

// The UUID's first three fields are stored little-endian, as SMBIOS 2.6 and later define.
void put_uuid(bytes& b, const std::wstring& text) {
  BYTE raw[16] = {};
  int n = 0;
  for (std::size_t i = 0; i + 1 < text.size() && n < 16;) {
    if (text[i] == L'-') {
      ++i;
      continue;
    }
    const std::wstring pair = text.substr(i, 2);
    wchar_t* end = nullptr;
    raw[n++] = static_cast<BYTE>(std::wcstoul(pair.c_str(), &end, 16));
    i += 2;
  }
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i : order) b.push_back(raw[i]);
}

// The strings of one structure: each text that is not empty gets the next number, an empty one number 0.
class string_set {
 public:
  BYTE add(const std::string& text) {
    if (text.empty()) return 0;
    texts_.push_back(text);
    return static_cast<BYTE>(texts_.size());
  }
  BYTE add(const Json::Value& object, const char* key) {
    return add(object.isObject() && object[key].isString() ? object[key].asString() : std::string());
  }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
};

WORD json_word(const Json::Value& object, const char* key) {
  const Json::Value& v = object[key];
  return v.isIntegral() ? static_cast<WORD>(v.asLargestUInt()) : 0;
}

// A count of a processor: values above 254 leave 255 in the byte field and go to the 16-bit field.
void put_count(bytes& formatted, std::size_t byte_at, std::size_t word_at, WORD count) {
  formatted[byte_at] = count > 254 ? 0xFF : static_cast<BYTE>(count);
  formatted[word_at] = static_cast<BYTE>(count);
  formatted[word_at + 1] = static_cast<BYTE>(count >> 8);
}

// Type 2, baseboard information (0x0F bytes), from the profile's `smbios.baseboard`.
void append_baseboard(bytes& table, const Json::Value& board) {
  string_set strings;
  bytes formatted = {2, 0x0F};
  put16(formatted, 0x0002);
  formatted.push_back(strings.add(board, "manufacturer"));
  formatted.push_back(strings.add(board, "product"));
  formatted.push_back(strings.add(board, "version"));
  formatted.push_back(strings.add(board, "serial"));
  formatted.insert(formatted.end(), {0, 0x01, 0});  // no asset tag, a hosting board, no location
  put16(formatted, 0x0003);                          // the chassis
  formatted.insert(formatted.end(), {0x0A, 0});      // motherboard, no contained objects
  append_structure(table, formatted, strings.texts());
}

// Type 4, processor information (SMBIOS 3.0 layout: 0x30 bytes), from one entry of `smbios.processors`.
void append_processor(bytes& table, const Json::Value& cpu, WORD handle) {
  string_set strings;
  bytes f(0x30, 0);
  f[0] = 4;
  f[1] = 0x30;
  f[2] = static_cast<BYTE>(handle);
  f[3] = static_cast<BYTE>(handle >> 8);
  f[4] = strings.add("CPU" + std::to_string(handle - 0x0010));
  f[5] = 3;     // central processor
  f[6] = 0xFE;  // family in the 16-bit field
  f[7] = strings.add(cpu, "manufacturer");
  const ULONGLONG id = cpu["id"].isIntegral() ? cpu["id"].asLargestUInt() : 0;
  for (int i = 0; i < 8; ++i) f[8 + i] = static_cast<BYTE>(id >> (8 * i));
  f[0x10] = strings.add(cpu, "version");
  const WORD clocks[3] = {json_word(cpu, "external_clock"), json_word(cpu, "max_speed"), json_word(cpu, "current_speed")};
  for (int i = 0; i < 3; ++i) {
    f[0x12 + 2 * i] = static_cast<BYTE>(clocks[i]);
    f[0x13 + 2 * i] = static_cast<BYTE>(clocks[i] >> 8);
  }
  f[0x18] = 0x41;  // socket populated, enabled
  for (int cache = 0; cache < 3; ++cache) f[0x1A + 2 * cache] = f[0x1B + 2 * cache] = 0xFF;  // no cache structures
  put_count(f, 0x23, 0x2A, json_word(cpu, "cores"));
  put_count(f, 0x24, 0x2C, json_word(cpu, "enabled_cores"));
  put_count(f, 0x25, 0x2E, json_word(cpu, "threads"));
  f[0x28] = 0xB3;  // family: a 64-bit processor
  append_structure(table, f, strings.texts());
}

bytes smbios_table() {
  const auto& p = plx::platform::current_machine().profile();
  const Json::Value& facts = p.document["smbios"];
  bytes table;
  // Type 0, BIOS information (SMBIOS 2.4 layout: 0x18 bytes).
  bytes bios = {0, 0x18};
  put16(bios, 0x0000);
  bios.insert(bios.end(), {1, 2});  // vendor, version
  put16(bios, 0xE800);              // starting segment
  bios.push_back(3);                // release date
  bios.push_back(0xFF);             // ROM size: 16 MB or more
  const ULONGLONG characteristics = 0x0000000000000008ULL;  // bit 3: characteristics not reported
  for (int i = 0; i < 8; ++i) bios.push_back(static_cast<BYTE>(characteristics >> (8 * i)));
  const bool uefi = p.firmware == L"uefi";
  bios.push_back(0x03);                      // ACPI, USB legacy
  bios.push_back(uefi ? 0x0C : 0x04);        // targeted content distribution, UEFI when it is
  bios.insert(bios.end(), {1, 0, 0xFF, 0xFF});  // release 1.0, no embedded controller
  const std::string date =
      facts.isObject() && facts["bios_date"].isString() ? facts["bios_date"].asString() : "01/01/2020";
  append_structure(table, bios, {smbios_text(p.bios_vendor), smbios_text(p.bios_version), date});

  // Type 1, system information (0x1B bytes).
  bytes system = {1, 0x1B};
  put16(system, 0x0001);
  system.insert(system.end(), {1, 2, 0, 3});  // manufacturer, product, no version, serial
  put_uuid(system, p.smbios_uuid);
  system.push_back(0x06);  // woken by power switch
  system.insert(system.end(), {0, 0});  // no SKU, no family
  append_structure(table, system,
                   {smbios_text(p.smbios_manufacturer), smbios_text(p.smbios_product), smbios_text(p.smbios_serial)});

  if (facts.isObject() && facts["baseboard"].isObject()) append_baseboard(table, facts["baseboard"]);
  if (facts.isObject() && facts["processors"].isArray()) {
    WORD handle = 0x0010;
    for (const Json::Value& cpu : facts["processors"]) {
      if (cpu.isObject()) append_processor(table, cpu, handle++);
    }
  }

  // Type 127, end of table.
  bytes end = {127, 4};
  put16(end, 0x0002);
  append_structure(table, end, {});

  bytes raw = {0, 2, 8, 0};  // no 2.0 calling method, SMBIOS 2.8, DMI revision 0
  const DWORD length = static_cast<DWORD>(table.size());
  for (int i = 0; i < 4; ++i) raw.push_back(static_cast<BYTE>(length >> (8 * i)));
  raw.insert(raw.end(), table.begin(), table.end());
  return raw;
}

}  // namespace

BOOL WINAPI GetFirmwareType(PFIRMWARE_TYPE type) {
  if (!type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring& firmware = plx::platform::current_machine().profile().firmware;
  *type = firmware == L"uefi" ? FirmwareTypeUefi : firmware == L"bios" ? FirmwareTypeBios : FirmwareTypeUnknown;
  return TRUE;
}

UINT WINAPI GetSystemFirmwareTable(DWORD provider, DWORD, PVOID buffer, DWORD size) {
  if (provider != RSMB) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return 0;
  }
  // "smbios": false is firmware without a table.
  if (plx::platform::current_machine().profile().document["smbios"].isBool()) {
    SetLastError(ERROR_NOT_FOUND);
    return 0;
  }
  const bytes raw = smbios_table();
  if (!buffer || size < raw.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<UINT>(raw.size());
  }
  std::memcpy(buffer, raw.data(), raw.size());
  return static_cast<UINT>(raw.size());
}
