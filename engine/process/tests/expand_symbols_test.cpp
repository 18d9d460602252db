#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/process/mervik_process.h"
#include "engine/state/tests/stub_chain.h"
#include "packages/setup_state/identity/setup_languages.h"
#include "packages/tests/test_files.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "products/identity/edition_names.h"
#include "products/identity/this_product.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

class ExpandSymbols : public plx::testing::machine_test {
 protected:
  // The run state reads the machine: the process is made on the test's own machine.
  void SetUp() override {
    machine_test::SetUp();
    made_ = std::make_unique<MervikProcess>();
  }
  void TearDown() override {
    made_.reset();
    machine_test::TearDown();
  }
  // The symbol's value, or "<none>".
  std::wstring Symbol(const std::wstring& name) const {
    const auto& table = process().state().mSymbols.table();
    const auto found = table.find(name);
    return found == table.end() ? L"<none>" : found->second.value;
  }
  std::vector<std::wstring> SymbolsStartingWith(const std::wstring& prefix) const {
    std::vector<std::wstring> names;
    for (const auto& [name, entry] : process().state().mSymbols.table()) {
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
  }
  void Write(const std::wstring& path, const std::string& text) {
    test::WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  MervikProcess& process() const { return *made_; }

 private:
  std::unique_ptr<MervikProcess> made_;
};

// A part the engine knows: its installed version and the version it had when the installed parts loaded.
struct KnownPart {
  std::wstring type;
  std::uint32_t version;
  std::uint32_t starting = kUnknownPackedVersion;
};

void SetPart(PkgEngine& engine, const KnownPart& known) {
  PartInfo* part = engine.FindOrCreatePart(known.type);
  ASSERT_NE(part, nullptr);
  part->installed.type = known.type;
  part->installed.version = known.version;
  part->loaded_installed_version = known.starting;
}

TEST_F(ExpandSymbols, VersionsOfTheRequestedPartsTheEngineKnows) {
  PkgEngine& engine = process().CreatePkgEngine();
  SetPart(engine, {L"setup", 0x0A030064, 0x0A020010});
  SetPart(engine, {L"program", 0x19030C2D, 0x19020100});
  SetPart(engine, {L"vps", 0x00000007, 0x00000006});
  process().ExpandSymbols({L"setup", L"program", L"emu"});
  EXPECT_EQ(Symbol(L"%VER_SETUP_HEX%"), L"0a030064");
  EXPECT_EQ(Symbol(L"%VER_SETUP_DEC%"), std::to_wstring(0x0A030064u));
  EXPECT_EQ(Symbol(L"%VER_ORIG_SETUP_HEX%"), L"0a020010");
  EXPECT_EQ(Symbol(L"%VER_ORIG_SETUP_DEC%"), std::to_wstring(0x0A020010u));
  EXPECT_EQ(Symbol(L"%VER_PROGRAM_HEX%"), L"19030c2d");
  // Known but not asked for, and asked for but unknown: no symbols.
  EXPECT_EQ(SymbolsStartingWith(L"%VER_VPS"), std::vector<std::wstring>{});
  EXPECT_EQ(SymbolsStartingWith(L"%VER_EMU"), std::vector<std::wstring>{});
  EXPECT_EQ(SymbolsStartingWith(L"%VER_ORIG_VPS"), std::vector<std::wstring>{});
  // The program's current version, build 0x0C2D.
  EXPECT_EQ(Symbol(L"%BUILD_ORIG%"), L"256");
  EXPECT_EQ(Symbol(L"%BUILD_DEC%"), L"3117");
  EXPECT_EQ(Symbol(L"%BUILD_HEX%"), L"c2d");
  EXPECT_EQ(Symbol(L"%MAJOR_VERSION%"), L"25");
  EXPECT_EQ(Symbol(L"%MINOR_VERSION%"), L"3");
  EXPECT_EQ(Symbol(L"%VERSION%"), L"25.3.3117");
}

TEST_F(ExpandSymbols, UnknownVersionsAndAMissingProgramPart) {
  process().ExpandSymbols({L"program"});
  EXPECT_EQ(Symbol(L"%BUILD_DEC%"), L"<none>");  // no package engine yet
  PkgEngine& engine = process().CreatePkgEngine();
  SetPart(engine, {L"setup", 0x0A030064});
  process().ExpandSymbols({L"setup"});
  EXPECT_EQ(Symbol(L"%BUILD_DEC%"), L"<none>");
  EXPECT_EQ(Symbol(L"%VER_ORIG_SETUP_HEX%"), L"ffffffff");
  EXPECT_EQ(Symbol(L"%VER_ORIG_SETUP_DEC%"), L"-1");
  SetPart(engine, {L"program", kUnknownPackedVersion});
  process().ExpandSymbols({L"program"});
  EXPECT_EQ(Symbol(L"%BUILD_DEC%"), L"-1");
  EXPECT_EQ(Symbol(L"%BUILD_HEX%"), L"ffffffff");
  EXPECT_EQ(Symbol(L"%BUILD_ORIG%"), L"-1");
  EXPECT_EQ(Symbol(L"%VER_PROGRAM_DEC%"), L"-1");
}

TEST_F(ExpandSymbols, EditionsFollowTheRunStateThenTheSetupState) {
  struct Case {
    std::int32_t run, new_edition, real, edition;
    const wchar_t* current;
    const wchar_t* installed;
  };
  for (const Case& c : {Case{1, 14, 12, 3, L"1", L"12"}, Case{-1, 14, 12, 3, L"14", L"12"},
                        Case{-1, -1, 12, 3, L"12", L"12"}, Case{-1, -1, -1, 3, L"3", L"3"},
                        Case{-1, -1, -1, -1, L"-1", L"-1"}}) {
    SCOPED_TRACE(c.current);
    process().state().edition = c.run;
    SetupIni& ini = process().setup_state().setup_ini;
    ini.new_edition = c.new_edition;
    ini.real_edition = c.real;
    ini.edition = c.edition;
    process().ExpandSymbols({});
    EXPECT_EQ(Symbol(L"%CURRENT_EDITION%"), c.current);
    EXPECT_EQ(Symbol(L"%INSTALLED_EDITION%"), c.installed);
    EXPECT_EQ(std::to_wstring(process().GetEffectiveEdition()), c.current);
  }
  process().state().edition = 12;
  process().state().mLanguage = 1036;
  process().ExpandSymbols({});
  EXPECT_EQ(Symbol(L"%EDITION_NAME%"), branding::GetProductDisplayName(12, true, 1036));
  EXPECT_EQ(Symbol(L"%EDITION_NAME_ENGLISH%"), branding::GetProductDisplayName(12, true, 1033));
  EXPECT_NE(Symbol(L"%EDITION_NAME%"), Symbol(L"%EDITION_NAME_ENGLISH%"));
}

TEST_F(ExpandSymbols, LanguageNamesFromTheSystemsLocales) {
  struct Case {
    std::uint16_t language;
    const wchar_t* text;
    const wchar_t* dashed;
  };
  for (const Case& c : {Case{1031, L"de_DE", L"de-DE"}, Case{2074, L"sr_CS", L"sr-CS"}, Case{9, L"en_", L"en-"},
                        Case{0x0FFF, L"en_US", L"en-US"}}) {
    SCOPED_TRACE(c.language);
    process().state().mLanguage = c.language;
    process().ExpandSymbols({});
    EXPECT_EQ(Symbol(L"%PRODUCT_LANG_ID%"), std::to_wstring(c.language));
    EXPECT_EQ(Symbol(L"%PRODUCT_LANG_STR%"), c.text);
    EXPECT_EQ(Symbol(L"%PRODUCT_LANG_STRDASH%"), c.dashed);
  }
  // Every language the setup offers has a language and a country.
  for (const SetupLanguage& language : GetLanguageTable()) {
    process().state().mLanguage = language.language_id;
    process().ExpandSymbols({});
    const std::wstring text = Symbol(L"%PRODUCT_LANG_STR%");
    EXPECT_EQ(text.size(), 5u) << language.language_id << " " << platform::to_utf8(text);
  }
}

TEST_F(ExpandSymbols, TheRunningProductsNamesAndKeys) {
  process().ExpandSymbols({});
  const std::wstring prefix = branding::GetThisProduct().prefix;
  const std::map<std::wstring, std::wstring> expected = {
      {L"%PRODUCT_REGKEY%", ProductRegistrySubkey()},
      {L"%COMPANY_REGKEY%", L"SOFTWARE\\Dorad Software"},
      {L"%PRODUCT_COMPANY%", L"Dorad Software"},
      {L"%PRODUCT_NAME%", L"Dorad Vavovorav"},
      {L"%AVSVC_NAME%", L"dorad! Vavovorav"},
      {L"%AVSVC_DNAME%", L"Dorad Vavovorav"},
      {L"%AVSVC_MODULE%", L"DoradSvc.exe"},
      {L"%FWSVC_NAME%", L"dorad! Firewall"},
      {L"%FWSVC_DNAME%", L"Dorad Firewall Service"},
      {L"%FWSVC_DESC%", L"Implements main functionality for dorad! Firewall"},
      {L"%FWSVC_MODULE%", L"qfwServ.exe"},
      {L"%KCCSVC_NAME%", L"Dorad Business Console Client Vavovorav Service"},
      {L"%KCCSVC_DESC%", L"Dorad Business Console Client Vavovorav Service"},
      {L"%KCCCLIENT_NAME%", prefix + L"Kcc"},
      {L"%KCCCLIENT_DNAME%", L"Dorad Business Console Client"},
      {L"%KCCCLIENT_MODULE%", L"kcc.exe"},
      {L"%UI_MODULE%", L"DoradUI.exe"},
      {L"%TOOLSSVC_NAME%", L"dorad! Tools"},
      {L"%TOOLSSVC_DNAME%", L"Dorad Tools"},
      {L"%TOOLSSVC_MODULE%", prefix + L"ToolsSvc.exe"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(Symbol(name), value) << platform::to_utf8(name);
  EXPECT_FALSE(prefix.empty());
}

TEST_F(ExpandSymbols, TheScriptsCommandLineLosesTheSetupsOwnOptions) {
  struct Case {
    const wchar_t* line;
    const wchar_t* params;
  };
  for (const Case& c : {Case{L"mervik.exe /instop:update_program /langid:1031 /silent x", L"x"},
                        Case{L"mervik.exe /silent /forceoffers", L"/forceoffers"},
                        Case{L"mervik.exe /SESSION_ID:4 /Wait /keep:\"a b\" y", L"/keep:\"a b\" y"}}) {
    SCOPED_TRACE(platform::to_utf8(c.line));
    MervikProcess fresh;
    fresh.state().ParseCommandLine(c.line);
    fresh.ExpandSymbols({});
    EXPECT_EQ(fresh.state().mSymbols.table().at(L"%CMD_PARAMS%").value, c.params);
  }
  // A delayed installation's line comes from the setup state.
  process().setup_state().setup_ini.delayed_command_line = L"/finish_delayed_installation /forceoffers z";
  process().state().ParseCommandLine(L"mervik.exe /other");
  process().state().start_mode = 16;
  process().ExpandSymbols({});
  EXPECT_EQ(Symbol(L"%CMD_PARAMS%"), L"/forceoffers z");
}

TEST_F(ExpandSymbols, DataFilesOfTheContainerFolder) {
  CreateDirectoryW(L"C:\\box", nullptr);
  CreateDirectoryW(L"C:\\box\\dir.edat", nullptr);
  Write(L"C:\\box\\a.edat", "alpha \xC3\xA9");
  Write(L"C:\\box\\rid.bin", "");
  Write(L"C:\\box\\erid.edat", "replaced by rid.bin");
  Write(L"C:\\box\\other.txt", "x");
  process().state().container_folder = L"C:\\box";
  process().ExpandSymbols({});
  EXPECT_EQ(Symbol(L"%TEMPPATH%"), L"C:\\box\\");
  EXPECT_EQ(Symbol(L"%EDAT_FILE_A%"), L"C:\\box\\a.edat\\");
  EXPECT_EQ(Symbol(L"%EDAT_CONTENT_A%"), L"alpha \u00e9");
  EXPECT_EQ(Symbol(L"%EDAT_FILE_ERID%"), L"C:\\box\\rid.bin\\");
  EXPECT_EQ(Symbol(L"%EDAT_CONTENT_ERID%"), L"");
  EXPECT_EQ(SymbolsStartingWith(L"%EDAT_FILE_"),
            (std::vector<std::wstring>{L"%EDAT_FILE_A%", L"%EDAT_FILE_ERID%"}));
  EXPECT_EQ(process().state().mSymbols.ExpandPath(L"%EDAT_FILE_A%"), L"C:\\box\\a.edat");

  MervikProcess missing;
  missing.state().container_folder = L"C:\\nowhere";
  missing.ExpandSymbols({});
  const auto& table = missing.state().mSymbols.table();
  EXPECT_EQ(table.count(L"%TEMPPATH%"), 0u);
  for (const auto& [name, entry] : table) EXPECT_EQ(name.find(L"EDAT"), std::wstring::npos);
}

// The engine started by installer stubs (the online-installer stubs): the line comes from the stub, or from
// the stub's parent behind an online installer.
class StubCommandLine : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("s/stub.exe"), "online_peer");
    plx::testing::install_peer(machine().host_c("s/engine.exe"), "symbols_peer");
  }
  std::wstring Run(const std::vector<std::wstring>& plan) {
    DeleteFileW(L"C:\\cmd_params.txt");
    EXPECT_EQ(test::RunStubChain(plan), 0u);
    const std::vector<std::uint8_t> bytes = test::FileBytes(L"C:\\cmd_params.txt");
    return platform::from_utf8(std::string(bytes.begin(), bytes.end()));
  }
};

TEST_F(StubCommandLine, TheInstallerStubsLineReachesTheScripts) {
  const std::wstring stub = L"C:\\s\\stub.exe";
  const std::wstring engine = L"C:\\s\\engine.exe /instop:install /mode:2";
  struct Case {
    std::vector<std::wstring> plan;
    const wchar_t* params;
  };
  const Case cases[] = {
      {{stub + L" /sfx /guid:g /forceoffers /cookie:c /level:0", engine}, L"/forceoffers /level:0"},
      // The lite stub's child starts the engine: the grandparent's line counts.
      {{stub + L" /sfx:lite /keep /level:0", stub + L" /sfx /guid:g /level:1", engine}, L"/keep /level:0"},
      // Not a self-extracting start: the engine's own line.
      {{stub + L" /sfx /forceoffers /level:0", L"C:\\s\\engine.exe /instop:install /mode:5 /own"},
       L"/mode:5 /own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::to_utf8(c.plan.back()));
    EXPECT_EQ(Run(c.plan), c.params);
  }
}

}  // namespace
}  // namespace plx::mervik
