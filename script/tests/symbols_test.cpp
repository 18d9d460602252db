#include "script/symbols/sym_hlp.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/settings/src/property/settings.h"
#include "framework/settings/src/property/settings_module.h"
#include "platform/windows.h"
#include "script/tests/local_settings.h"
#include "settings/store_paths/settings_ini_name.h"
#include "script/tests/transaction_files.h"
#include "script/tests/script_log.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::Logged;

class Symbols : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    testing::StartRecording();
    symbols.SetSymbol(L"%%", L"%", kSymbolText);
    symbols.SetSymbol(L"%SYS%", L"C:\\Windows\\System32", kSymbolPath);
    symbols.SetSymbol(L"%SETUPPATH%", L"C:\\Program Files\\Dorad\\Setup", kSymbolPath);
    symbols.SetSymbol(L"%NAME%", L"%SYS%", kSymbolText);  // values are never expanded again
    symbols.SetSymbol(L"%EMPTY%", L"", kSymbolPath);
  }
  SymHlp symbols;
};

struct ExpandCase {
  const wchar_t* text;
  const wchar_t* expanded;  // through ExpandPath without a file name
};

TEST_F(Symbols, ExpandsTableSymbolsCommentsAndErrorTokens) {
  const ExpandCase cases[] = {
      {L"%SYS%\\drivers", L"C:\\Windows\\System32\\drivers"},
      {L"%SYS%drivers", L"C:\\Windows\\System32\\drivers"},
      {L"%SYS%\\", L"C:\\Windows\\System32"},
      {L"100%% sure", L"100% sure"},
      {L"%UNKNOWN%", L"%UNKNOWN%"},
      {L"%unknown%%SYS%", L"%unknown%C:\\Windows\\System32"},
      {L"a%#any comment%b", L"ab"},
      {L"a%##%b", L"ab"},
      {L"%E3%x", L"x"},
      {L"%E0%x", L"%E0%x"},
      {L"%E%x", L"%E%x"},
      {L"%NAME%", L"%SYS%"},
      {L"%EMPTY%\\x", L"x"},
      {L"%sys%", L"%sys%"},  // names are case-sensitive
      {L"%MATH[1+%MATH[2*3]%]%", L"7"},
      {L"x%MATH[(2+3)*4]%y", L"x20y"},
      {L"%NOFUNC[abc]%", L"%NOFUNC[abc]%"},
  };
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(symbols.ExpandPath(c.text), c.expanded);
  }
  EXPECT_EQ(log::testing::calls_snapshot().size(), 3u);  // the debug lines of the three MATH results
}

TEST_F(Symbols, SyntaxErrorsAreLoggedAndTheTextComesBackAsFarAsExpanded) {
  std::size_t position = 0;
  std::wstring text = L"50%";
  EXPECT_FALSE(symbols.Expand(false, position, text));
  EXPECT_EQ(text, L"50%");
  EXPECT_EQ(Logged(L"SymHlp: missing % for % at position 2 in '50%'", log::level::error), 1);

  text = L"%SYS%a]%b";
  position = 0;
  EXPECT_FALSE(symbols.Expand(false, position, text));
  EXPECT_EQ(text, L"C:\\Windows\\System32\\a]%b");
  EXPECT_EQ(Logged(L"SymHlp: redundant ]% at position 21 in 'C:\\Windows\\System32\\a]%b'", log::level::error), 1);

  EXPECT_EQ(symbols.ExpandPath(L"%SYS%%MATH[1+2"), L"C:\\Windows\\System32\\%MATH[1+2");
  EXPECT_EQ(Logged(L"SymHlp: missing ]% for %+[ at position 26 in 'C:\\Windows\\System32\\%MATH[1+2'"), 1);
}

TEST_F(Symbols, FunctionalSymbolsNestOnlySoDeep) {
  // Built front and back at once: wrapping the text level by level copies it once per level.
  const auto nested = [](int depth) {
    std::wstring text;
    for (int i = 0; i < depth; ++i) text += L"%MATH[";
    text += L"1";
    for (int i = 0; i < depth; ++i) text += L"+1]%";
    return text;
  };
  EXPECT_EQ(symbols.ExpandPath(nested(SymHlp::kMaxNesting)), std::to_wstring(SymHlp::kMaxNesting + 1));
  const std::wstring deep = nested(5000);
  EXPECT_EQ(symbols.ExpandPath(deep), deep);
  EXPECT_EQ(Logged(L"SymHlp: functional symbols nested too deep at position 101 in '" + deep + L"'", log::level::error),
            1);
}

TEST_F(Symbols, ExpandPathReplacesTheFileNameAndDropsOneTrailingBackslash) {
  EXPECT_EQ(symbols.ExpandPath(L"%SETUPPATH%", L"Stats.ini"), L"C:\\Program Files\\Dorad\\Setup\\Stats.ini");
  EXPECT_EQ(symbols.ExpandPath(L"%SETUPPATH%old.ini", L"Stats.ini"), L"C:\\Program Files\\Dorad\\Setup\\Stats.ini");
  EXPECT_EQ(symbols.ExpandPath(L"noslash", L"Stats.ini"), L"noslash");
  EXPECT_EQ(symbols.ExpandPath(L"C:\\a\\\\"), L"C:\\a\\");
}

TEST_F(Symbols, SetSymbolEndsNonEmptyPathsWithOneBackslash) {
  symbols.SetSymbol(L"%A%", L"C:\\A", kSymbolPath);
  symbols.SetSymbol(L"%B%", L"C:\\B\\", kSymbolPath);
  symbols.SetSymbol(L"%T%", L"C:\\T", kSymbolText);
  EXPECT_EQ(symbols.table().at(L"%A%").value, L"C:\\A\\");
  EXPECT_EQ(symbols.table().at(L"%B%").value, L"C:\\B\\");
  EXPECT_EQ(symbols.table().at(L"%T%").value, L"C:\\T");
  EXPECT_EQ(symbols.table().at(L"%EMPTY%").value, L"");
  symbols.SetSymbol(L"%A%", L"x", kSymbolText);
  EXPECT_EQ(symbols.table().at(L"%A%").type, kSymbolText);
}

TEST_F(Symbols, RegistrySymbolsReadTextsNumbersAndFallBackToTheirDefault) {
  const wchar_t* key = L"Software\\Test";
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, key, L"Text", L"hello", REG_SZ));
  const DWORD ten = 10;
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, key, L"Dword", &ten, sizeof(ten), REG_DWORD));
  const std::uint64_t big = 1ULL << 40;
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, key, L"Qword", &big, sizeof(big), REG_QWORD));
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, key, L"Tools", L"C:\\Tools", REG_SZ));
  const ExpandCase cases[] = {
      {L"%REG[HKEY_LOCAL_MACHINE,Software\\Test,Text,Native]%", L"hello"},
      {L"%REG[hkey_local_machine,Software\\Test,Dword,wow64,7]%", L"10"},
      {L"%REG[HKLM,Software\\Test,Qword,x]%", L"1099511627776"},  // an unknown root means the machine's
      {L"%REG[HKEY_LOCAL_MACHINE,Software\\Test,Missing,Native,fallback]%", L"fallback"},
      {L"%REG[HKEY_LOCAL_MACHINE,Software\\Test,Missing,Native]%!", L"!"},
      {L"%REG[HKEY_LOCAL_MACHINE,Software\\Test,Tools,Native]%\\bin", L"C:\\Tools\\bin"},
      {L"%REG[HKEY_LOCAL_MACHINE,%SETUPPATH%,Text,Native,d]%", L"d"},
  };
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(symbols.ExpandPath(c.text), c.expanded);
  }
  SymbolEntry entry;
  ASSERT_TRUE(symbols.ExpandFunction(L"%REG[HKEY_LOCAL_MACHINE,Software\\Test,Tools,Native]%", entry));
  EXPECT_EQ(entry.type, kSymbolPath);
  EXPECT_EQ(entry.value, L"C:\\Tools\\");
}

TEST_F(Symbols, MathCommandLineAndMetricFunctions) {
  SymbolEntry entry;
  ASSERT_TRUE(symbols.ExpandFunction(L"%MATH[1/0]%", entry));
  EXPECT_EQ(entry.value, L"");
  EXPECT_EQ(Logged(L"SymHlp: division by zero for operator '/' in '1/0'", log::level::error), 1);
  ASSERT_TRUE(symbols.ExpandFunction(L"%MATH[(1]%", entry));
  EXPECT_EQ(Logged(L"SymHlp: parentheses paring fail in '(1'", log::level::error), 1);
  ASSERT_TRUE(symbols.ExpandFunction(L"%MATH[2*21]%", entry));
  EXPECT_EQ(entry.value, L"42");
  EXPECT_EQ(Logged(L"SymHlp: '2*21' resolved to '42'", log::level::debug), 1);

  ASSERT_TRUE(symbols.ExpandFunction(L"%CMDLINE[no_such_option_here]%", entry));
  EXPECT_EQ(entry.value, L"");
  ASSERT_TRUE(symbols.ExpandFunction(L"%GSM[0]%", entry));
  EXPECT_EQ(entry.value, L"");
  ASSERT_TRUE(symbols.ExpandFunction(L"%GSM[1]%", entry));
  EXPECT_EQ(entry.value, std::to_wstring(GetSystemMetrics(1)));
  EXPECT_FALSE(symbols.ExpandFunction(L"%MATH[]%", entry));  // a field holds at least one character
  EXPECT_FALSE(symbols.ExpandFunction(L"%OTHER[1]%", entry));
}

TEST_F(Symbols, StandardSymbolsNameTheMachinesFolders) {
  SymHlp standard;
  standard.InitStandardSymbols();
  wchar_t system[MAX_PATH] = {}, windows[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  GetWindowsDirectoryW(windows, MAX_PATH);
  EXPECT_EQ(standard.ExpandPath(L"%SYS%\\drivers"), std::wstring(system) + L"\\drivers");
  EXPECT_EQ(standard.ExpandPath(L"%WINDIR%"), windows);
  EXPECT_EQ(standard.ExpandPath(L"%SYS32%"), std::wstring(windows) + L"\\SysWOW64");  // a 64-bit machine
  EXPECT_EQ(standard.ExpandPath(L"%SYSTEMDRIVE%"), std::wstring(system).substr(0, 2));
  EXPECT_EQ(standard.ExpandPath(L"50%%"), L"50%");
  EXPECT_EQ(standard.ExpandPath(L"%USRFILES%"), L"C:\\Users");
  EXPECT_NE(standard.ExpandPath(L"%PRGFILES%"), standard.ExpandPath(L"%PRGFILES64%"));
  EXPECT_NE(standard.ExpandPath(L"%MEMORY_SIZE_MB%"), L"0");
  EXPECT_EQ(standard.ExpandPath(L"%OS_LANG_ID%"), std::to_wstring(GetUserDefaultUILanguage()));
  EXPECT_EQ(standard.table().at(L"%APPDATA%").type, kSymbolPath);
}

// The process's real settings module, in local mode over the brand's settings file in C:\Data.
TEST_F(Symbols, PropertySymbolsReadTheSettingsModuleAndFallBackToTheirDefault) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Defs", nullptr));
  testing::Write(L"C:\\Data\\" + ::GetSettingsIniName(), "[Common]\r\nAnswer=42\r\nFolder=C:\\Dorad\r\n");
  settings::Config config;
  testing::UseLocalSettings(config, L"C:\\Data", L"C:\\Defs");
  const ExpandCase cases[] = {
      {L"%PROPERTY[pxcfg://settings/Common/Answer]%", L"42"},
      {L"%PROPERTY[pxcfg://settings/Common/Answer,7]%", L"42"},
      {L"%PROPERTY[pxcfg://settings/Common/Missing,7]%", L"7"},
      {L"%PROPERTY[pxcfg://settings/Common/Missing]%x", L"x"},
      // The framework's default where the file has none.
      {L"%PROPERTY[pxcfg://settings/Common/LogMaxSize,1]%", L"4096"},
      // A value that names a folder is a path symbol: it ends with a backslash before the rest.
      {L"%PROPERTY[pxcfg://settings/Common/Folder]%bin", L"C:\\Dorad\\bin"},
  };
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(symbols.ExpandPath(c.text), c.expanded);
  }
}

}  // namespace
}  // namespace plx::repository
