// The machine's firmware: its type and the raw SMBIOS table Windows hands out through the 'RSMB' provider.
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/machine/system_info.h"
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

bytes smbios_table() {
  const auto& p = plx::platform::current_machine().profile();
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
  append_structure(table, bios, {smbios_text(p.bios_vendor), smbios_text(p.bios_version), "01/01/2020"});

  // Type 1, system information (0x1B bytes).
  bytes system = {1, 0x1B};
  put16(system, 0x0001);
  system.insert(system.end(), {1, 2, 0, 3});  // manufacturer, product, no version, serial
  put_uuid(system, p.smbios_uuid);
  system.push_back(0x06);  // woken by power switch
  system.insert(system.end(), {0, 0});  // no SKU, no family
  append_structure(table, system,
                   {smbios_text(p.smbios_manufacturer), smbios_text(p.smbios_product), smbios_text(p.smbios_serial)});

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
  const bytes raw = smbios_table();
  if (!buffer || size < raw.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<UINT>(raw.size());
  }
  std::memcpy(buffer, raw.data(), raw.size());
  return static_cast<UINT>(raw.size());
}
