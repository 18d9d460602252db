// The settings merge, called by its export name: the new defaults merged into the user's settings and the
// result written into the registry, with the registry types of values that came from there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/exports/tests/custom_action_fixture.h"
#include "platform/windows.h"
#include "system/registry/registry_functions.h"

namespace {

std::wstring SettingsKey(const std::wstring& section) {
  return ProductRegistrySubkey() + L"\\properties\\settings\\" + section;
}

struct Stored {
  DWORD type = REG_NONE;
  std::wstring text;
  std::uint64_t number = 0;
  bool operator==(const Stored&) const = default;
};

void PrintTo(const Stored& s, std::ostream* out) {
  *out << "type " << s.type << " text '" << plx::platform::to_utf8(s.text) << "' number " << s.number;
}

Stored Sz(const std::wstring& text) { return {REG_SZ, text, 0}; }
Stored Dword(std::uint64_t n) { return {REG_DWORD, L"", n}; }
Stored Qword(std::uint64_t n) { return {REG_QWORD, L"", n}; }

// The value as stored, or REG_NONE when it is missing.
Stored Read(const std::wstring& section, const wchar_t* name) {
  std::vector<BYTE> bytes;
  DWORD type = REG_NONE;
  Stored out;
  if (!plx::registry::query_raw(HKEY_LOCAL_MACHINE, SettingsKey(section).c_str(), name, bytes, &type,
                                KEY_WOW64_64KEY)) {
    return out;
  }
  out.type = type;
  if (type == REG_SZ) {
    plx::registry::raw_to_string(bytes, type, out.text);
  } else {
    for (std::size_t i = bytes.size(); i-- > 0;) out.number = (out.number << 8) | bytes[i];
  }
  return out;
}

struct StoredCase {
  const wchar_t* section;
  const wchar_t* name;
  Stored expected;
};

template <std::size_t N>
void ExpectStored(const StoredCase (&cases)[N]) {
  for (const auto& c : cases) {
    SCOPED_TRACE(plx::platform::to_utf8(std::wstring(c.section) + L"\\" + c.name));
    EXPECT_EQ(Read(c.section, c.name), c.expected);
  }
}

class MergeDoradIni : public plx::testing::custom_action_test {
 protected:
  void SetUp() override {
    custom_action_test::SetUp();
    InstallProduct();
    WriteFile("S/settings.ori",
              "[Scanner]\r\nTask1=d1\r\nTask2=d2\r\nTask3=d3\r\n[General]\r\nKept=1\r\nRemoved=x\r\nChanged=old\r\n");
    WriteFile("S/settings-2a.ori",
              "[Scanner]\r\nTask1=d1\r\nTask2=d2\r\nTask3=d3\r\nTask4=d4\r\nTask5=d5\r\n"
              "[General]\r\nKept=1\r\nChanged=new\r\nNumber=123\r\nBig=4294967296\r\nMax=4294967295\r\n"
              "Mixed=12a\r\nEmpty=\r\nZeros=007\r\n[Deep.Inner]\r\nLevel=5\r\n");
  }
  void Set(const std::wstring& section, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    ASSERT_TRUE(plx::registry::set_raw(HKEY_LOCAL_MACHINE, SettingsKey(section).c_str(), name, data, size, type,
                                       KEY_WOW64_64KEY));
  }
};

TEST_F(MergeDoradIni, TheUsersTasksMoveBehindTheNewDefaultsAndValuesTakeTheDigitRule) {
  const std::string user =
      "[Scanner]\r\nTask1=u1\r\nTask2=u2\r\nTask3=u3\r\nTask4=u4\r\nTask5=u5\r\nTask6=u6\r\nTask7=u7\r\n"
      "[General]\r\nKept=1\r\nRemoved=x\r\nChanged=old\r\nMine=mine\r\n";
  WriteFile("D/rider5.ini", user);
  ASSERT_EQ(Call("_AcsMergeDoradIni@16"), 0);

  const StoredCase cases[] = {
      // The user's own tasks 4 to 7 end as 6 to 9; 4 and 5 hold the new defaults; 1 to 3 stay the user's.
      {L"Scanner", L"Task1", Sz(L"u1")}, {L"Scanner", L"Task3", Sz(L"u3")}, {L"Scanner", L"Task4", Sz(L"d4")},
      {L"Scanner", L"Task5", Sz(L"d5")}, {L"Scanner", L"Task6", Sz(L"u4")}, {L"Scanner", L"Task9", Sz(L"u7")},
      {L"General", L"Removed", {}},      {L"General", L"Changed", Sz(L"new")}, {L"General", L"Mine", Sz(L"mine")},
      {L"General", L"Kept", Dword(1)},   {L"General", L"Number", Dword(123)}, {L"General", L"Max", Dword(0xFFFFFFFF)},
      {L"General", L"Big", Sz(L"4294967296")}, {L"General", L"Mixed", Sz(L"12a")}, {L"General", L"Empty", Sz(L"")},
      {L"General", L"Zeros", Dword(7)},  {L"Deep\\Inner", L"Level", Dword(5)},
  };
  ExpectStored(cases);
  EXPECT_EQ(ReadFile("D/rider5.ini"), user) << "the user's file is never rewritten";
  EXPECT_FALSE(Exists("D/rider5.ini.tmp"));
}

TEST_F(MergeDoradIni, NewDefaultsWithoutNewTasksRenumberNothing) {
  WriteFile("S/settings-2a.ori", "[Scanner]\r\nTask1=d1\r\nTask2=d2\r\nTask3=d3\r\n");
  WriteFile("D/rider5.ini", "[Scanner]\r\nTask1=u1\r\nTask2=u2\r\nTask3=u3\r\nTask4=u4\r\n");
  ASSERT_EQ(Call("_AcsMergeDoradIni@16"), 0);
  EXPECT_EQ(Read(L"Scanner", L"Task4"), Sz(L"u4"));
  EXPECT_EQ(Read(L"Scanner", L"Task5"), Stored{});
}

TEST_F(MergeDoradIni, WithoutASettingsFileTheNewDefaultsAreCopiedAndTheRegistryIsLeftAlone) {
  std::filesystem::create_directories(machine().host_c("D"));
  ASSERT_EQ(Call("_AcsMergeDoradIni@16"), 0);
  EXPECT_EQ(ReadFile("D/rider5.ini"), ReadFile("S/settings-2a.ori"));
  EXPECT_FALSE(plx::registry::value_exists(HKEY_LOCAL_MACHINE,
                                           (ProductRegistrySubkey() + L"\\properties\\settings").c_str(), nullptr,
                                           KEY_WOW64_64KEY));
}

// Once the settings live in the registry, the values read from there keep their types; the new defaults'
// values take the digit rule.
TEST_F(MergeDoradIni, SettingsRebuiltFromTheRegistryKeepTheirTypes) {
  WriteFile("D/rider5.ini.obsolete", "");
  const std::uint64_t negative = 0x8000000000000001ull;
  const std::uint64_t small = 12;
  const DWORD dword = 9;
  Set(L"General", L"Negative", REG_QWORD, &negative, 8);
  Set(L"General", L"Small", REG_QWORD, &small, 8);
  Set(L"General", L"Count", REG_DWORD, &dword, 4);
  for (const wchar_t* name : {L"Text", L"Removed"}) {
    ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, SettingsKey(L"General").c_str(), name, L"007", REG_SZ,
                                            KEY_WOW64_64KEY));
  }
  Set(L"Deep\\Inner", L"Own", REG_QWORD, &small, 8);
  ASSERT_EQ(Call("_AcsMergeDoradIni@16"), 0);

  const StoredCase cases[] = {
      {L"General", L"Negative", Qword(negative)}, {L"General", L"Small", Qword(12)},
      {L"General", L"Count", Dword(9)},          {L"General", L"Text", Sz(L"007")},
      {L"General", L"Zeros", Dword(7)},          {L"General", L"Number", Dword(123)},
      {L"Deep\\Inner", L"Own", Qword(12)},       {L"Deep\\Inner", L"Level", Dword(5)},
      {L"Scanner", L"Task5", Sz(L"d5")},
  };
  ExpectStored(cases);
  EXPECT_FALSE(Exists("D/rider5.ini"));
  EXPECT_FALSE(Exists("D/rider5.ini.tmp"));
}

}  // namespace
