// The browser data and the machine id of the offer events, on machines whose registry the test writes.
#include "telemetry/installer/events/browser_data.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "system/registry/registry_functions.h"
#include "telemetry/installer/events/machine_id.h"
#include "tests/support/machine_fixture.h"

namespace plx::antivirus::events {
namespace {

constexpr const wchar_t* kChromeState =
    L"Software\\Google\\Update\\ClientState\\{8A69D345-D564-463c-AFF1-A69D9E530F96}";
constexpr const wchar_t* kChromeClients = L"Software\\Google\\Update\\Clients\\{8A69D345-D564-463c-AFF1-A69D9E530F96}";
constexpr const wchar_t* kEventsC = L"Software\\Google\\Common\\Rlz\\Events\\C";
constexpr const wchar_t* kApproved = L"Software\\Microsoft\\Internet Explorer\\Approved Extensions";
constexpr const wchar_t* kExtensionA = L"{2318C2B1-4965-11D4-9B18-009027A5CD4F}";

void Text(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value, REGSAM view = 0) {
  const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  ASSERT_TRUE(registry::set_raw(root, key, name, value.c_str(), bytes, REG_SZ, view));
}

void Raw(HKEY root, const wchar_t* key, const wchar_t* name, std::vector<std::uint8_t> bytes, DWORD type) {
  ASSERT_TRUE(registry::set_raw(root, key, name, bytes.data(), static_cast<DWORD>(bytes.size()), type));
}

// "2 key value=text" for each entry, in the message's order.
std::vector<std::string> Entries(const Offers& message) {
  std::vector<std::string> out;
  for (const Offers_RegistryData& entry : message.registry_data()) {
    std::string value;
    if (entry.has_string_value()) value = "text:" + entry.string_value();
    if (entry.has_dword_value()) value = "dword:" + std::to_string(entry.dword_value());
    if (entry.has_binary_value()) value = "bytes:" + entry.binary_value();
    out.push_back(std::to_string(entry.hive()) + " " + entry.value_name() + "=" + value);
  }
  return out;
}

// CRC-8 (polynomial 0x07), bit by bit.
std::uint8_t BitwiseCrc8(const std::uint8_t* data, std::size_t size) {
  std::uint8_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? static_cast<std::uint8_t>((crc << 1) ^ 0x07) : crc << 1;
  }
  return crc;
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
  std::string out;
  char digits[3];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", data[i]);
    out += digits;
  }
  return out;
}

// The machine id computed here from its two inputs, with OpenSSL's SHA-1 over UTF-16LE built by hand.
std::string ExpectedMachineId(const std::wstring& sid, DWORD serial) {
  std::uint8_t bytes[25] = {};
  if (!sid.empty()) {
    std::vector<std::uint8_t> utf16;
    for (wchar_t c : sid) {
      utf16.push_back(static_cast<std::uint8_t>(c & 0xFF));
      utf16.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
    }
    SHA1(utf16.data(), utf16.size(), bytes);
  }
  for (int i = 0; i < 4; ++i) bytes[20 + i] = static_cast<std::uint8_t>(serial >> (24 - 8 * i));
  if (!sid.empty() || serial != 0) bytes[24] = BitwiseCrc8(bytes, 24) ^ 0x55;
  return Hex(bytes, 25);
}

class BrowserData : public plx::testing::machine_test {};

TEST_F(BrowserData, CollectsThePresentValuesInTableOrderTheMachineFirst) {
  Text(HKEY_CURRENT_USER, kChromeClients, L"pv", L"120.0");                  // row 1, current user only
  Text(HKEY_LOCAL_MACHINE, kChromeState, L"brand", L"MACH");                  // rows 2 and 28, both roots
  Text(HKEY_CURRENT_USER, kChromeState, L"brand", L"USER");
  Raw(HKEY_LOCAL_MACHINE, kEventsC, L"C1F", {5, 0, 0, 0}, REG_DWORD);         // row 4
  Text(HKEY_LOCAL_MACHINE, kEventsC, L"C1S", L"7");                           // row 7: a DWORD row as text
  Raw(HKEY_LOCAL_MACHINE, kEventsC, L"C1I", {5, 0, 0, 0, 0, 0, 0, 0}, REG_QWORD);  // row 8: not 4 bytes
  Text(HKEY_CURRENT_USER, kApproved, kExtensionA, L"ab");                     // row 67: bytes of any type

  Offers message;
  CollectBrowserData(message);
  // The raw data as the wide registry calls give it.
  const std::wstring extension_text = L"ab";
  const std::string extension_bytes(reinterpret_cast<const char*>(extension_text.c_str()),
                                    (extension_text.size() + 1) * sizeof(wchar_t));
  EXPECT_EQ(Entries(message), (std::vector<std::string>{"1 pv=text:120.0", "2 brand=text:MACH", "1 brand=text:USER",
                                                        "2 C1F=dword:5", "2 brand=text:MACH", "1 brand=text:USER",
                                                        "1 {2318C2B1-4965-11D4-9B18-009027A5CD4F}=bytes:" +
                                                            extension_bytes}));
  EXPECT_EQ(platform::from_utf8(message.registry_data(1).key()), kChromeState);
  EXPECT_FALSE(message.has_reactivation_brand());
  EXPECT_FALSE(message.has_reactivation_value());
  EXPECT_EQ(message.machine_id().size(), 50u);
}

TEST_F(BrowserData, TheReactivationBrandNamesItsValue) {
  const std::wstring values = std::wstring(kChromeState) + L"\\reactivation";
  Text(HKEY_CURRENT_USER, kChromeState, L"reactivationbrand", L"RB", KEY_WOW64_64KEY);
  Raw(HKEY_CURRENT_USER, values.c_str(), L"RB", {1, 2, 0, 0, 0, 0, 0, 0}, REG_QWORD);
  Offers message;
  CollectBrowserData(message);
  EXPECT_EQ(message.reactivation_brand(), "RB");
  EXPECT_EQ(message.reactivation_value(), 0x0201);

  Raw(HKEY_CURRENT_USER, values.c_str(), L"RB", {1, 2, 0, 0}, REG_QWORD);
  Offers short_value;
  CollectBrowserData(short_value);
  EXPECT_EQ(short_value.reactivation_brand(), "RB");
  EXPECT_FALSE(short_value.has_reactivation_value());
}

TEST_F(BrowserData, TheMachineIdHashesTheComputerAccountAndTheSystemVolume) {
  std::wstring sid;
  DWORD serial = 0;
  ASSERT_TRUE(GetMachineIdSources(sid, serial));
  EXPECT_EQ(sid, L"S-1-5-21-3623811015-3361044348-30300820");
  DWORD volume_serial = 0;
  ASSERT_TRUE(GetVolumeInformationW(L"C:\\", nullptr, 0, &volume_serial, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(serial, volume_serial);

  std::string id;
  ASSERT_TRUE(MakeMachineId(sid, serial, id));
  EXPECT_EQ(id, ExpectedMachineId(sid, serial));
  Offers message;
  CollectBrowserData(message);
  EXPECT_EQ(message.machine_id(), id);

  ASSERT_TRUE(MakeMachineId(L"", 1, id));
  std::uint8_t serial_one[24] = {};
  serial_one[23] = 1;
  const std::uint8_t check_byte = BitwiseCrc8(serial_one, 24) ^ 0x55;
  EXPECT_EQ(id, std::string(40, '0') + "00000001" + Hex(&check_byte, 1));
  ASSERT_TRUE(MakeMachineId(L"", 0, id));
  EXPECT_EQ(id, std::string(50, '0'));

  const std::string check = "123456789";
  EXPECT_EQ(Crc8(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()) ^ 0x55, 0xA1);
  EXPECT_EQ(Sha1Digest({'a', 'b', 'c'}).size(), 20u);
}

}  // namespace
}  // namespace plx::antivirus::events
