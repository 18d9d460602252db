// The setup.ini of builds below 1996 with its Components.ini, mapped onto the current record.
#include <gtest/gtest.h>

#include "packages/setup_state/setup_ini/setup_ini.h"
#include "packages/setup_state/tests/state_fixture.h"

namespace {

using plx::mervik::SetupIni;
using plx::mervik::testing::kSetupFolder;

// Tests feed old-layout text through read_legacy() and look at the resulting record. The outcome
// of the read is kept in read_ok, as the return value is the record itself.
class LegacyImport : public plx::mervik::testing::state_test {
 protected:
  // Components.ini is written only when given, and one from an earlier call in the same test stays
  // on disk. The `true` for SetSetupFolder selects the old layout; the tests of the current layout
  // pass false.
  SetupIni read_legacy(const std::string& setup_ini, const char* components = nullptr) {
    write_host(ini_host(), setup_ini);
    if (components) write_host(setup_host() / "Components.ini", components);
    SetupIni state;
    state.SetSetupFolder(kSetupFolder, true);
    read_ok = state.Read();
    return state;
  }
  // -100 means the group is not listed, which is different from 0, listed but not installed. at()
  // throws if the record has no program part.
  std::int32_t group(const SetupIni& state, const wchar_t* name) const {
    const auto& groups = state.parts.at(L"program").groups;
    const auto found = groups.find(name);
    return found == groups.end() ? -100 : found->second;
  }
  bool read_ok = false;
};

TEST_F(LegacyImport, CommonValuesMapAndTheProductIdFollowsTheEdition) {
  // A missing edition and edition 0 both become 1. Editions 9 and 14 belong to product "qbp", the
  // others here to "qis".
  const struct {
    const char* edition_line;
    std::int32_t edition;
    const wchar_t* product_id;
  } cases[] = {{"", 1, L"qis"}, {"Edition=0\n", 1, L"qis"}, {"Edition=9\n", 9, L"qbp"},
               {"Edition=14\n", 14, L"qbp"}, {"Edition=12\n", 12, L"qis"}};
  for (const auto& c : cases) {
    const SetupIni state = read_legacy(std::string("[Common]\nGUID=abc\nSubEdition=s\nBuildId=b\nCookie=k\nPsh=p\n") +
                                       c.edition_line);
    ASSERT_TRUE(read_ok);
    EXPECT_EQ(state.edition, c.edition) << c.edition_line;
    EXPECT_EQ(state.product_id, c.product_id) << c.edition_line;
    EXPECT_EQ(state.guid, L"abc");
    // The old layout has no value for these: the creation time becomes 0 and the editions -1.
    EXPECT_EQ(state.guid_created, 0);
    EXPECT_EQ(state.new_edition, -1);
    EXPECT_EQ(state.real_edition, -1);
    EXPECT_EQ(state.sub_edition, L"s");
    EXPECT_EQ(state.build_id, L"b");
    EXPECT_EQ(state.cookie, L"k");
    EXPECT_EQ(state.psh, L"p");
  }
}

TEST_F(LegacyImport, PartEntriesGiveCurrentVersionsWhichBecomePackedBuilds) {
  // An entry is product.part=name-number with the number in hexadecimal of either case: 7cf is
  // 1999 and is packed as 0x09000000 + 0x7CF. The entries of the last line are malformed or name
  // unknown parts.
  const SetupIni state = read_legacy(
      "[Common]\nEdition=1\n"
      "[Parts]\nqis.program=partprg-7cf\nqis.setup=partset-7CF\nqis.vps=vps-1A2B3C\n"
      "a.b.program=x-1\nqis.vusk=v-1\nqis.other=three-pieces-here\nqis.none=nodash\n");
  ASSERT_TRUE(read_ok);
  // Unusable entries are skipped without failing the read, so just the three known parts remain.
  EXPECT_EQ(state.GetPartNames(), (std::vector<std::wstring>{L"program", L"setup", L"vps"}));
  EXPECT_EQ(state.parts.at(L"program").current.name, L"partprg");
  EXPECT_EQ(state.parts.at(L"program").current.version, 0x090007CF);  // build 1999 of 9.0
  EXPECT_EQ(state.parts.at(L"setup").current.version, 0x090007CF);
  EXPECT_EQ(state.parts.at(L"vps").current.version, 0x1A2B3C);        // definitions keep their number
  EXPECT_EQ(state.parts.at(L"program").current.time, 0);
}

TEST_F(LegacyImport, ComponentsBecomeProgramGroupsMissingOnesCountingAsInstalled) {
  // The old section names differ from the current group names: [qis_fw], for instance, decides
  // qis_cmp_fw.
  const SetupIni state = read_legacy("[Common]\nEdition=1\n",
                                     "[qis_fw]\nInstalled=0\n[qis_zud]\nInstalled=1\n[qis_net_sh]\nInstalled=1\n"
                                     "[qis_rdr_x64]\nInstalled=1\n[qis_dll_eng]\nInstalled=0\n"
                                     "[qis_cmp_vantrel]\nInstalled=0\n");
  ASSERT_TRUE(read_ok);
  EXPECT_EQ(group(state, L"qis_cmp_fw"), 0);
  EXPECT_EQ(group(state, L"qis_cmp_zud"), 1);
  EXPECT_EQ(group(state, L"qis_cmp_zud_core"), 1);
  EXPECT_EQ(group(state, L"qis_shl_bhv"), 1);  // no section: installed
  EXPECT_EQ(group(state, L"qis_dll_eng"), 0);
  EXPECT_EQ(group(state, L"qis_dll_pir"), 1);
  // The default machine is 64-bit Windows.
  EXPECT_EQ(group(state, L"qis_cmp_fw_x64"), -100);
  // When a component is not installed, its architecture group is left out altogether, while the
  // general group is listed with 0. The installed qis_zud gets its x64 group with 1.
  EXPECT_EQ(group(state, L"qis_cmp_vantrel_x64"), -100);
  EXPECT_EQ(group(state, L"qis_cmp_zud_core_x64"), 1);
  EXPECT_EQ(group(state, L"qis_gen_rdr_x86"), 0);  // overwritten: the x64 redirector is installed
  EXPECT_EQ(group(state, L"qis_gen_tdi_x64"), 1);
  EXPECT_EQ(group(state, L"qis_gen_tdi_x86"), -100);
  // The exact count also catches groups that are added or lost without being named above.
  EXPECT_EQ(state.parts.at(L"program").groups.size(), 82u + 2u);
}

TEST_F(LegacyImport, AnImportedStateIsSavedInTheCurrentLayoutAndReadsBackTheSame) {
  SetupIni imported = read_legacy("[Common]\nEdition=2\nGUID=0c0ffee0-0000-4000-8000-000000000000\n"
                                  "[Parts]\nqis.program=partprg-7cf\n",
                                  "[qis_fw]\nInstalled=1\n");
  ASSERT_TRUE(read_ok);
  ASSERT_TRUE(imported.Save());
  SetupIni current;
  // Save() has replaced the old file at the same path, so it must now be read with the current
  // layout.
  current.SetSetupFolder(kSetupFolder, false);
  ASSERT_TRUE(current.Read());
  EXPECT_EQ(current.guid, imported.guid);
  EXPECT_EQ(current.edition, 2);
  EXPECT_EQ(current.product_id, L"qis");
  // Compares the whole part, including the groups that came from Components.ini.
  EXPECT_EQ(current.parts.at(L"program"), imported.parts.at(L"program"));
  EXPECT_TRUE(plx::mervik::IsUsableSetupState(current));
}

// One bad number for each source: the edition, the hexadecimal build and the Installed flag. An
// entry without a dash is merely skipped, but one of the right form whose number does not convert
// fails the whole read.
TEST_F(LegacyImport, NumbersThatDoNotConvertFailTheRead) {
  read_legacy("[Common]\nEdition=x\n");
  EXPECT_FALSE(read_ok);
  read_legacy("[Common]\nEdition=1\n[Parts]\nqis.program=p-zz\n");
  EXPECT_FALSE(read_ok);
  read_legacy("[Common]\nEdition=1\n", "[qis_fw]\nInstalled=yes\n");
  EXPECT_FALSE(read_ok);
}

// Both the machine and the process are x86; setting the process alone would describe a 32-bit
// program on 64-bit Windows.
class LegacyImportOn32BitWindows : public LegacyImport {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.architecture = L"x86";
    p.process_architecture = L"x86";
    return p;
  }
};

TEST_F(LegacyImportOn32BitWindows, ArchitectureGroupsAreTheX86Ones) {
  // Only the x64 redirector has a section. The other components have none and count as installed.
  const SetupIni state = read_legacy("[Common]\nEdition=1\n", "[qis_rdr_x64]\nInstalled=1\n");
  ASSERT_TRUE(read_ok);
  EXPECT_EQ(group(state, L"qis_cmp_fw_x86"), 1);
  EXPECT_EQ(group(state, L"qis_cmp_vantrel_x86"), 1);
  EXPECT_EQ(group(state, L"qis_cmp_zud_core_x86"), 1);
  EXPECT_EQ(group(state, L"qis_gen_tdi_x86"), 1);
  // The x64 section does not turn this group to 0 here, as it does on a 64-bit machine.
  EXPECT_EQ(group(state, L"qis_gen_rdr_x86"), 1);
  EXPECT_EQ(group(state, L"qis_cmp_fw_x64"), -100);
}

}  // namespace
