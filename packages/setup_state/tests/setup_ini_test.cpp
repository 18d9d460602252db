// setup.ini: the fresh record, the round trip through the file, the rules of the current layout and its
// fallbacks for older files, and damaged files that fail the read without changing the record.
#include "packages/setup_state/setup_ini/setup_ini.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "base/ini/ini_file.h"
#include "packages/setup_state/tests/state_fixture.h"

namespace {

using plx::mervik::DelayedPhase;
using plx::mervik::PartVersion;
using plx::mervik::SetupIni;
using plx::mervik::SetupProgressType;
using plx::mervik::SetupStartType;
using plx::mervik::UiStartType;
using plx::mervik::testing::kSetupFolder;
using plx::mervik::testing::kSetupIni;

// read_text() checks what Read() makes of a given text, and saved() what Save() puts into the
// file, so each direction can be tested without relying on the other.
class SetupIniFile : public plx::mervik::testing::state_test {
 protected:
  // EXPECT is used because ASSERT needs a function returning void. After a failed read the test
  // therefore goes on with an unchanged record.
  SetupIni read_text(const std::string& text) {
    write_host(ini_host(), text);
    SetupIni state;
    state.SetSetupFolder(kSetupFolder, false);
    EXPECT_TRUE(state.Read());
    return state;
  }
  // Loads the file with the plain ini reader, so that tests see the stored text and not the
  // interpretation of Read().
  plx::ini::ini_file saved(SetupIni& state) {
    EXPECT_TRUE(state.Save());
    plx::ini::ini_file file;
    EXPECT_TRUE(file.load(kSetupIni));
    return file;
  }
};

TEST_F(SetupIniFile, FreshRecordsCarryTheirOwnRandomGuidAndEmptyContainers) {
  const SetupIni first;
  const SetupIni second;
  // The fixed 4 and the digit 8, 9, a or b mark a random (version 4) GUID.
  const std::wregex guid(L"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(first.guid, guid)) << first.guid.size();
  EXPECT_NE(first.guid, second.guid);
  // Shows that a fresh record fills in its creation time; a file without one gives 0 instead.
  EXPECT_GT(first.guid_created, 1600000000);
  EXPECT_EQ(first.edition, -1);
  EXPECT_EQ(first.new_edition, -1);
  EXPECT_EQ(first.real_edition, -1);
  EXPECT_TRUE(first.parts.empty());
  EXPECT_TRUE(first.delayed_phases.empty());
  EXPECT_TRUE(first.previous_editions.empty());
  EXPECT_FALSE(first.delayed_needed);
  EXPECT_FALSE(first.debug);
  // Without a stored persistent GUID the record's own stands in.
  EXPECT_EQ(first.persistent_guid, first.guid);
}

TEST_F(SetupIniFile, EveryFieldSurvivesASaveAndARead) {
  SetupIni state = plx::mervik::testing::complete_state();
  // Does not fit into 32 bits, so a narrowing on the way to the file or back would show.
  state.guid_created = 1234567890123;
  state.new_edition = 3;
  state.real_edition = 12;
  state.previous_editions = {3, 12};
  state.sub_edition = L"sub";
  state.new_sub_edition = L"newsub";
  state.build_id = L"b-77";
  state.cookie = L"c\u00e9\U0001F600";  // outside the BMP in a UTF-16 file
  state.psh = L"psh";
  state.ga_cid = L"ga";
  state.debug = true;
  state.new_installer = {L"launch.exe", L"/x", L"Next"};
  state.delayed_needed = true;
  state.session_id = 3;
  state.delayed_command_line = L"/instop:install /silent \U0001F600";
  DelayedPhase phase;
  phase.components = {L"qis_a", L"qis_b"};
  phase.ui_start_type = UiStartType::Welcome;
  phase.setup_progress_type = SetupProgressType::Nag;
  phase.setup_start_type = SetupStartType::ShellIcon;
  state.SetDelayedPhase(1, phase);
  // A phase holding nothing but defaults must survive too and not vanish from the file.
  state.SetDelayedPhase(2, DelayedPhase{});
  // The time is negative on purpose: it is a signed value and must keep its sign.
  state.parts[L"program"].latest = {L"part-program-new.vpx", 0x0A04000A, -5, std::vector<std::uint8_t>(64, 0xEE)};
  state.parts[L"vps"].current = {L"part-vps.vpx", 0x17B4C102, 42, std::vector<std::uint8_t>(40, 0x5A)};
  // The part sections keep the number itself, so 7 must come back as 7. The summary groups give
  // only 0 or 1.
  state.SetGroupState(L"vps", L"vps_defs", 7);
  state.SetGroupState(L"program", L"qis_off", 0);
  ASSERT_TRUE(state.Save());

  // Reading into a fresh record rules out values left over from the one that was saved.
  SetupIni read;
  read.SetSetupFolder(kSetupFolder, false);
  ASSERT_TRUE(read.Read());
  EXPECT_EQ(read.guid, state.guid);
  EXPECT_EQ(read.guid_created, state.guid_created);
  EXPECT_EQ(read.edition, 1);
  EXPECT_EQ(read.new_edition, 3);
  EXPECT_EQ(read.real_edition, 12);
  EXPECT_EQ(read.previous_editions, state.previous_editions);
  EXPECT_EQ(read.sub_edition, L"sub");
  EXPECT_EQ(read.new_sub_edition, L"newsub");
  EXPECT_EQ(read.product_id, L"qis");
  EXPECT_EQ(read.build_id, L"b-77");
  EXPECT_EQ(read.cookie, state.cookie);
  EXPECT_EQ(read.psh, L"psh");
  EXPECT_EQ(read.ga_cid, L"ga");
  EXPECT_TRUE(read.debug);
  EXPECT_EQ(read.new_installer, state.new_installer);
  EXPECT_TRUE(read.delayed_needed);
  EXPECT_EQ(read.session_id, 3);
  EXPECT_EQ(read.delayed_command_line, state.delayed_command_line);
  EXPECT_EQ(read.delayed_phases, state.delayed_phases);
  EXPECT_EQ(read.parts, state.parts);
}

TEST_F(SetupIniFile, SummaryLinesFillOnlyWhatThePartSectionsLeftEmpty) {
  // A bare build becomes a packed version chosen by the edition.
  const struct {
    const char* edition;
    // Build 2209 is 0x08A1 and fills the low 16 bits; the edition supplies the upper half: 10.2
    // for edition 1, 8.0 for 5 and 10.0 for 14.
    std::int32_t packed;
  } editions[] = {{"1", 0x0A0208A1}, {"5", 0x080008A1}, {"14", 0x0A0008A1}};
  for (const auto& e : editions) {
    const SetupIni state = read_text(std::string("[Common]\nEdition=") + e.edition +
                                     "\n[product.parts.current]\nprogram=part-a.vpx,2209,77\n");
    EXPECT_EQ(state.parts.at(L"program").current.version, e.packed) << e.edition;
    EXPECT_EQ(state.parts.at(L"program").current.name, L"part-a.vpx");
    EXPECT_EQ(state.parts.at(L"program").current.time, 77);
  }
  // A summary line has three pieces: name, version and time. The entry with four is dropped, and
  // "setup" already has its own section, so its summary line must not replace it.
  const SetupIni state = read_text(
      "[Common]\nEdition=1\n"
      "[parts.setup.current]\nname=kept.vpx\nversion=2000\n"
      "[product.parts.current]\nsetup=other.vpx,9,1\nfour=a,1,2,3\niex=iex,5,5\nodd=iex,5,5\nfine=f.vpx,4294967295,3\n"
      "[product.groups]\nqis_a=5\nqis_b=0\n");
  EXPECT_EQ(state.parts.at(L"setup").current.name, L"kept.vpx");
  // Edition 1 gives 9.0 here although build 2209 gave 10.2 above, so the build takes part in the
  // choice too: 2000 is 0x07D0.
  EXPECT_EQ(state.parts.at(L"setup").current.version, 0x090007D0);
  EXPECT_FALSE(state.parts.count(L"four"));
  EXPECT_FALSE(state.parts.count(L"odd"));  // first piece "iex"
  // The number is read as unsigned 32-bit and stored as signed, so 4294967295 (0xFFFFFFFF) becomes
  // -1.
  EXPECT_EQ(state.parts.at(L"fine").current.version, -1);
  // The summary groups go to the program part, and any nonzero value counts as 1: the 5 becomes 1.
  EXPECT_EQ(state.parts.at(L"program").groups, (std::map<std::wstring, std::int32_t>{{L"qis_a", 1}, {L"qis_b", 0}}));
}

TEST_F(SetupIniFile, AFileWithoutPartsYieldsTheEmptyProgramAndDefinitionsParts) {
  SetupIni state = read_text("[Common]\nEdition=1\n[NewInstaller]\nLauncher=x.exe\n");
  ASSERT_EQ(state.GetPartNames(), (std::vector<std::wstring>{L"program", L"vps"}));
  EXPECT_EQ(state.parts.at(L"program"), plx::mervik::PartState{});
  // The directory has a default, while the launcher comes from the file.
  EXPECT_EQ(state.new_installer.directory, L"New");
  EXPECT_EQ(state.new_installer.launcher, L"x.exe");
  EXPECT_EQ(state.guid_created, 0);
  const plx::ini::ini_file file = saved(state);
  // The fallback "?" matches none of the expected texts, so a key that was not written would show.
  // Empty parts are written out with all their keys.
  const auto& current = file.find_section(L"parts.vps.current");
  EXPECT_EQ(current.get_string(L"name", L"?"), L"");
  EXPECT_EQ(current.get_string(L"version", L"?"), L"0");
  EXPECT_EQ(current.get_string(L"time", L"?"), L"0");
}

TEST_F(SetupIniFile, ProgramVersionsUpTo103AreSummarisedByTheirBuild) {
  const struct {
    std::int32_t version;
    const wchar_t* summary;
  } cases[] = {
      {0x0A0308A6, L"p.vpx,2214,5"},
      {0x0A0408A6, L"p.vpx,168036518,5"},
      {-1, L"p.vpx,4294967295,5"},
      {static_cast<std::int32_t>(0x800A0005), L"p.vpx,5,5"},  // second layout, major 10
      {static_cast<std::int32_t>(0x800B0005), L"p.vpx,2148204549,5"},
  };
  for (const auto& c : cases) {
    SetupIni state = plx::mervik::testing::complete_state();
    state.parts[L"program"].current = {L"p.vpx", c.version, 5, {}};
    const plx::ini::ini_file file = saved(state);
    EXPECT_EQ(file.find_section(L"product.parts.current").get_string(L"program", L""), c.summary);
    // The part section keeps the full signed number. It takes precedence over the shortened
    // summary, so the exact version returns on reading.
    EXPECT_EQ(file.find_section(L"parts.program.current").get_string(L"version", L""), std::to_wstring(c.version));
    SetupIni read;
    read.SetSetupFolder(kSetupFolder, false);
    ASSERT_TRUE(read.Read());
    EXPECT_EQ(read.parts.at(L"program").current.version, c.version);
  }
}

TEST_F(SetupIniFile, APartWithAVersionAndNoNameKeepsItsVersion) {
  for (const wchar_t* part : {L"program", L"setup", L"vps"}) {
    SCOPED_TRACE(part);
    SetupIni state = plx::mervik::testing::complete_state();
    // An empty name must not make the part count as missing: builds 2214 and 2215 of 10.3 have to
    // come back as current and latest.
    state.parts[part].current = {L"", 0x0A0308A6, 5, {}};
    state.parts[part].latest = {L"", 0x0A0308A7, 6, {}};
    ASSERT_TRUE(state.Save());
    SetupIni read;
    read.SetSetupFolder(kSetupFolder, false);
    ASSERT_TRUE(read.Read());
    EXPECT_EQ(read.parts.at(part).current.version, 0x0A0308A6);
    EXPECT_EQ(read.parts.at(part).latest.version, 0x0A0308A7);
    EXPECT_EQ(read.parts.at(part).current.name, L"");
  }
}

TEST_F(SetupIniFile, ASaveThatCannotWriteItsCopyLeavesNoCopyBehind) {
  // The threadsafe style starts the test program anew for the child instead of continuing in a
  // bare fork, so the code before EXPECT_EXIT runs again there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SetupIni state = plx::mervik::testing::complete_state();
  const std::filesystem::path copy = ini_host().string() + ".tmp";
  // A full disk, in a child process: no file may grow past a few bytes there.
  const auto save_on_a_full_disk = [&] {
    // The default action of this signal would kill the process at the first write past the limit.
    // When it is ignored, the write fails with an error that Save() can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // Lowers the hard limit as well, for the whole process, which is why this must not happen in
    // the test process itself.
    limit.rlim_cur = limit.rlim_max = 8;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = state.Save();
    // The exit code tells the outcomes apart: 2 for a save that claimed success, 3 for a copy left
    // behind, 0 for the expected result. _Exit skips destructors, so the child does not take down
    // the fixture.
    std::_Exit(saved ? 2 : std::filesystem::exists(copy) ? 3 : 0);
  };
  EXPECT_EXIT(save_on_a_full_disk(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SetupIniFile, DelayedPhasesKeepOnlyNamedStartTypesAndNumbersThatFitAByte) {
  // Phase numbers are reduced to a byte and 0 is dropped: 256 becomes 0 and disappears like the
  // first section, while 257 becomes 1 and is kept.
  SetupIni state = read_text(
      "[Common]\nEdition=1\n[DelayedInstallation]\nIsNeeded=1\nCmdLine=LwB4AA==\n"
      "[DelayedInstallation.0]\nSetupStartType=Progress\n[DelayedInstallation.256]\nSetupStartType=Progress\n"
      "[DelayedInstallation.257]\nSetupStartType=progress\nUiStartType=nonsense\n"
      "[DelayedInstallation.257.Components]\nqis_x=1\n");
  EXPECT_TRUE(state.delayed_needed);
  EXPECT_FALSE(state.session_id.has_value());
  // The command line is stored in encoded form, not as plain text.
  EXPECT_EQ(state.delayed_command_line, L"/x");
  ASSERT_EQ(state.delayed_phases.size(), 1u);
  const DelayedPhase& phase = state.delayed_phases.at(1);
  // Names of start types are matched without regard to case; an unknown one, like "nonsense",
  // falls back to Silent.
  EXPECT_EQ(phase.setup_start_type, SetupStartType::Progress);
  EXPECT_EQ(phase.ui_start_type, UiStartType::Silent);
  EXPECT_EQ(phase.components, (std::set<std::wstring>{L"qis_x"}));

  DelayedPhase odd;
  // A value without a name cannot be written, so the key is left out of the file and the phase
  // reads back as Silent.
  odd.setup_start_type = static_cast<SetupStartType>(1);
  state.SetDelayedPhase(1, odd);
  const plx::ini::ini_file file = saved(state);
  EXPECT_FALSE(file.find_section(L"DelayedInstallation.1").keys().count(L"SetupStartType"));
  SetupIni read;
  read.SetSetupFolder(kSetupFolder, false);
  ASSERT_TRUE(read.Read());
  EXPECT_EQ(read.delayed_phases.at(1).setup_start_type, SetupStartType::Silent);
}

TEST_F(SetupIniFile, DsaTextThatIsNoHexadecimalLeavesOnlyThatSignatureEmpty) {
  // Digits may be of either case. An odd number of them ("abc") or a foreign character ("zz11")
  // empties the whole signature, yet unlike a bad number it does not fail the read.
  const SetupIni state = read_text(
      "[Common]\nEdition=1\n[parts.a.current]\ndsa=0aFf\n[parts.a.latest]\ndsa=abc\n"
      "[parts.b.current]\ndsa=zz11\nname=b.vpx\n");
  EXPECT_EQ(state.parts.at(L"a").current.dsa, (std::vector<std::uint8_t>{0x0A, 0xFF}));
  EXPECT_TRUE(state.parts.at(L"a").latest.dsa.empty());
  EXPECT_TRUE(state.parts.at(L"b").current.dsa.empty());
  EXPECT_EQ(state.parts.at(L"b").current.name, L"b.vpx");
}

// A number that does not convert damages the file: the read fails and the record stays as it was.
TEST_F(SetupIniFile, ANumberThatDoesNotConvertFailsTheReadAndKeepsTheRecord) {
  const char* damaged[] = {
      "[Common]\nEdition=one\n",
      "[Common]\nGuidCreated=99999999999999999999\n",
      "[Common]\nEdition=99999999999\n",
      "[Common]\nPreviousEditions=3,x\n",
      "[parts.program.current]\nversion=v1\n",
      "[product.parts.current]\nother=a.vpx,-1,3\n",
      "[product.parts.current]\nother=a.vpx,4294967296,3\n",
      "[DelayedInstallation]\nIsNeeded=1\n[DelayedInstallation.one]\n",
  };
  for (const char* text : damaged) {
    // The inputs cover text that is no number, values too large for their field, one bad entry in
    // a list and a bad phase name. 4294967296 is one more than the largest summary version
    // accepted.
    write_host(ini_host(), text);
    // The record starts out filled, so a read that changed it before noticing the damage would
    // differ from the copy.
    SetupIni state = plx::mervik::testing::complete_state();
    const SetupIni before = state;
    EXPECT_FALSE(state.Read()) << text;
    EXPECT_EQ(state.parts, before.parts) << text;
    EXPECT_EQ(state.edition, before.edition) << text;
    EXPECT_EQ(state.guid, before.guid) << text;
  }
  // A folder without a setup.ini fails the read in the same way.
  SetupIni missing;
  missing.SetSetupFolder(L"C:\\Nowhere", false);
  EXPECT_FALSE(missing.Read());
}

TEST_F(SetupIniFile, GroupsAreAnsweredByTheFirstPartThatListsThem) {
  // Part "a" comes first and lists "g" as 0, so the 1 in part "b" is not considered. For "h" the 2
  // counts as installed, as it is not zero.
  SetupIni state;
  state.SetGroupState(L"a", L"g", 0);
  state.SetGroupState(L"b", L"g", 1);
  state.SetGroupState(L"b", L"h", 2);
  EXPECT_FALSE(state.IsGroupInstalled(L"g"));
  EXPECT_TRUE(state.IsGroupInstalled(L"h"));
  EXPECT_FALSE(state.IsGroupInstalled(L"none"));
  PartVersion version;
  EXPECT_FALSE(state.GetPartInfo(L"c", version));
}

TEST_F(SetupIniFile, APersistentGuidOfTheMachineOutlivesTheFileAndASaveStoresOurs) {
  SetupIni fresh;
  // Nothing is stored on the machine yet, so this equals the record's own GUID. Read() then takes
  // a new `guid` from the file but must leave this one alone.
  const std::wstring own = fresh.persistent_guid;
  fresh.SetSetupFolder(kSetupFolder, false);
  write_host(ini_host(), "[Common]\nGUID=0badc0de-0000-4000-8000-000000000000\nEdition=1\n");
  ASSERT_TRUE(fresh.Read());
  EXPECT_EQ(fresh.persistent_guid, own);
  ASSERT_TRUE(fresh.Save());
  std::wstring stored;
  ASSERT_TRUE(plx::registry::get_string(HKEY_CLASSES_ROOT, ProductPersistentStorageName().c_str(), L"GUID", stored));
  EXPECT_EQ(stored, own);
  // Constructing a record is enough to pick up the stored GUID; no file is read here.
  const SetupIni later;
  EXPECT_EQ(later.persistent_guid, own);
  EXPECT_NE(later.guid, own);
  EXPECT_EQ(later.persistent_guid_created, fresh.persistent_guid_created);
}

TEST_F(SetupIniFile, ASaveThatCannotWriteLeavesTheOldFile) {
  write_host(ini_host(), "[Common]\nEdition=4\n");
  // Save() writes a copy beside the file first. A folder of that name makes the copy fail before
  // setup.ini is touched.
  std::filesystem::create_directories(setup_host() / "setup.ini.tmp");  // a folder where the copy must go
  SetupIni state = plx::mervik::testing::complete_state();
  EXPECT_FALSE(state.Save());
  // The old file must be unchanged to the byte, not merely readable.
  EXPECT_EQ(read_host(ini_host()), "[Common]\nEdition=4\n");
}

}  // namespace
