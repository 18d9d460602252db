// Action records in Stats.ini: reading with their defaults, the keys written back, and merges that keep
// what other components wrote to the file.
#include "packages/setup_state/stats/action_records.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/ini/ini_file.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "packages/setup_state/tests/state_fixture.h"

namespace {

using plx::mervik::ActionRecord;
using plx::mervik::ActionRecords;

// The path by which the code under test opens the file that setup_host() / "Stats.ini" names on
// the host; writes through one must show through the other.
constexpr const wchar_t* kStats = L"C:\\Program Files\\Dorad Software\\Dorad\\setup\\Stats.ini";

class ActionRecordsFile : public plx::mervik::testing::state_test {
 protected:
  // Leaves the text in Stats.ini besides returning it parsed, and some tests call it just for
  // that. EXPECT is used because ASSERT needs a function that returns void.
  plx::ini::ini_file document(const std::string& text) {
    write_host(setup_host() / "Stats.ini", text);
    plx::ini::ini_file file;
    EXPECT_TRUE(file.load(kStats));
    return file;
  }
  plx::ini::ini_file reloaded() {
    plx::ini::ini_file file;
    EXPECT_TRUE(file.load(kStats));
    return file;
  }
};

TEST_F(ActionRecordsFile, RecordsReadWithTheirDefaultsAndWriteBackOnlyTheKeysTheyHold) {
  ActionRecords records;
  ASSERT_TRUE(records.ReadActionRecords(document(
      "[Actions.fix.17]\ncmdline=/repair\nstatus=2\n"
      "[Actions.fix.5]\nedition_from=0\nedition_to=3\nver_res_from=1.2\nver_res_to=0.0.0.0\napplied=99\n"
      "[Actions.other.x]\nstatus=1\n")));
  // Records are ordered by id, not by place in the file: 5 comes first although 17 was written
  // first, so 17 is the one after begin().
  const ActionRecord& seventeen = *std::next(records.actions().at(L"fix").begin());
  EXPECT_EQ(seventeen.id, 17);
  EXPECT_EQ(seventeen.cmdline, L"/repair");
  EXPECT_EQ(seventeen.status, 2);
  EXPECT_EQ(seventeen.ver_from, -1);
  EXPECT_EQ(seventeen.ver_to, -1);
  EXPECT_EQ(seventeen.edition_from, -1);
  EXPECT_EQ(seventeen.edition_to, -1);
  EXPECT_EQ(seventeen.applied, 0);
  const ActionRecord& five = *records.actions().at(L"fix").begin();
  EXPECT_EQ(five.edition_from, -1);  // 0 is no bound
  EXPECT_EQ(five.edition_to, 3);
  EXPECT_EQ(five.ver_res_from, VersionQuad(std::wstring(L"1.2.0.0")));
  EXPECT_EQ(records.actions().at(L"other").begin()->id, 0);  // a name that is no number

  // Without this the write would merge into the old text, and keys such as edition_from=0 would
  // survive and spoil the exact comparisons below.
  std::filesystem::remove(setup_host() / "Stats.ini");
  ASSERT_TRUE(records.WriteActionRecords(kStats));
  const plx::ini::ini_file file = reloaded();
  const auto keys = [&](const wchar_t* section) {
    std::map<std::wstring, std::wstring> all;
    for (const auto& [key, value] : file.find_section(section).keys()) all[key] = value;
    return all;
  };
  EXPECT_EQ(keys(L"Actions.fix.17"),
            (std::map<std::wstring, std::wstring>{{L"cmdline", L"/repair"}, {L"status", L"2"}, {L"applied", L"0"}}));
  // edition_from was turned from 0 into -1 and ver_res_to equals the default quad, so neither
  // comes back, while 1.2 is written out as 1.2.0.0.
  EXPECT_EQ(keys(L"Actions.fix.5"), (std::map<std::wstring, std::wstring>{{L"edition_to", L"3"},
                                                                          {L"ver_res_from", L"1.2.0.0"},
                                                                          {L"status", L"0"},
                                                                          {L"applied", L"99"}}));
  // The dots make nested sections, so fix and other lie under the single top-level Actions.
  EXPECT_EQ(file.get_section_names(), (std::vector<std::wstring>{L"Actions"}));
}

TEST_F(ActionRecordsFile, AMergeKeepsWhatOtherComponentsWroteAndTheRecordsAlreadyThere) {
  document("[Stats]\ninstalls=4\n[Actions.fix.1]\nstatus=1\nnote=theirs\n[Actions.old.3]\nstatus=5\n");
  ActionRecords records;
  ActionRecord record;
  record.id = 1;
  record.status = 7;
  record.ver_from = 100;
  ASSERT_TRUE(records.AddActionRecord(L"fix", record));
  // Id 1 is already held, so the differing status does not matter and 7 stays.
  ActionRecord again = record;
  again.status = 8;
  EXPECT_FALSE(records.AddActionRecord(L"fix", again));
  EXPECT_EQ(records.actions().at(L"fix").begin()->status, 7);
  ASSERT_TRUE(records.WriteActionRecords(kStats));
  const plx::ini::ini_file file = reloaded();
  EXPECT_EQ(file.find_section(L"Stats").get_string(L"installs", L""), L"4");
  EXPECT_EQ(file.find_section(L"Actions.fix.1").get_string(L"note", L""), L"theirs");
  // The record's status 7 replaces the 1 in the file, whereas note is no key that write_record
  // sets and so stays.
  EXPECT_EQ(file.find_section(L"Actions.fix.1").get_string(L"status", L""), L"7");
  EXPECT_EQ(file.find_section(L"Actions.fix.1").get_string(L"ver_from", L""), L"100");
  EXPECT_EQ(file.find_section(L"Actions.old.3").get_string(L"status", L""), L"5");
  EXPECT_FALSE(std::filesystem::exists(setup_host() / "Stats.ini.tmp"));
}

TEST_F(ActionRecordsFile, AFileThatCannotBeReadIsNeverReplaced) {
  ActionRecords records;
  // The document has no Actions section, hence false; the call also leaves the file that the
  // failed writes below must not change.
  EXPECT_FALSE(records.ReadActionRecords(document("[Stats]\nx=1\n")));
  ASSERT_TRUE(records.AddActionRecord(L"fix", ActionRecord{}));
  // A folder with the temporary's name makes the save fail before anything is moved over
  // Stats.ini.
  std::filesystem::create_directories(setup_host() / "Stats.ini.tmp");
  EXPECT_FALSE(records.WriteActionRecords(kStats));  // the copy cannot be written
  EXPECT_EQ(read_host(setup_host() / "Stats.ini"), "[Stats]\nx=1\n");
  EXPECT_FALSE(records.WriteActionRecords(L"C:\\Program Files"));  // a folder, not a file

  // The file exists but cannot be loaded while another holder shares nothing: it is kept, not replaced by
  // the records alone.
  std::filesystem::remove(setup_host() / "Stats.ini.tmp");
  // Share mode 0 shuts out other opens until CloseHandle, so load fails while the file still
  // exists and the write ends before a temporary is made.
  const HANDLE held = CreateFileW(kStats, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_FALSE(records.WriteActionRecords(kStats));
  CloseHandle(held);
  EXPECT_EQ(read_host(setup_host() / "Stats.ini"), "[Stats]\nx=1\n");
  EXPECT_FALSE(std::filesystem::exists(setup_host() / "Stats.ini.tmp"));
  EXPECT_TRUE(records.WriteActionRecords(kStats));  // readable again: merged and written
  EXPECT_EQ(reloaded().find_section(L"Stats").get_string(L"x", L""), L"1");
}

TEST_F(ActionRecordsFile, ANumericKeyThatIsNoNumberIsTheCallersError) {
  ActionRecords records;
  // The exception leaves ReadActionRecords before the new map is put in place, so the empty one
  // stays.
  EXPECT_THROW(records.ReadActionRecords(document("[Actions.fix.1]\nstatus=done\n")), std::invalid_argument);
  EXPECT_TRUE(records.actions().empty());
}

TEST_F(ActionRecordsFile, ARecordWhoseIdPassesSixtyFourBitsIsRefusedNotRenumbered) {
  ActionRecords records;
  // 9223372036854775807 is 2^63 - 1, the largest signed 64-bit value; the next number up and the
  // long negative one do not fit and are skipped.
  ASSERT_TRUE(records.ReadActionRecords(document(
      "[Actions.fix.9223372036854775807]\nstatus=1\n"
      "[Actions.fix.9223372036854775808]\nstatus=2\n"
      "[Actions.fix.-99999999999999999999]\nstatus=3\n"
      "[Actions.fix.7]\nstatus=4\n")));
  std::vector<std::int64_t> ids;
  for (const ActionRecord& record : records.actions().at(L"fix")) ids.push_back(record.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{7, 9223372036854775807}));
  ASSERT_TRUE(records.WriteActionRecords(kStats));
  EXPECT_FALSE(reloaded().HasSection(L"Actions.fix.0")) << "no record comes back under id 0";
}

}  // namespace
