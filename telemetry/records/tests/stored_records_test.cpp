// The disk queue: the item list and the record file byte by byte, loading hand-made files of every version,
// the leftovers of interrupted writes, and the limit on stored records.
#include <gtest/gtest.h>

#include "base/files/operations/file_content.h"
#include "framework/serialization/binary/binary_encodings.h"
#include "platform/machine/sessions/sessions.h"
#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "telemetry/records/store/stored_items.h"
#include "telemetry/records/tests/support/sender_fixture.h"
#include "tests/support/local_system_run.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
namespace v3 = plx::tolbin_data::proto;

Bytes file_of(std::uint32_t version, const Bytes& content, bool good_magic = true) {
  Bytes file(StoredFileMagic(), StoredFileMagic() + k_stored_magic_size);
  if (!good_magic) file[3] = 'X';
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
  file.insert(file.end(), content.begin(), content.end());
  return file;
}

Bytes payload_of(std::uint32_t number) {
  v3::Record record;
  auto* event = record.add_event();
  event->add_type(1);
  event->add_type(number);
  event->set_time(1000);
  return AsBytes(record.SerializeAsString());
}

class StoredRecords : public sender_test {
 protected:
  void put(const std::wstring& name, const Bytes& bytes) {
    plx::files::set_file_content(storage_folder() + L"\\" + name, bytes.data(), bytes.size(),
                                 plx::files::content_create_always);
  }
  bool present(const std::wstring& name) {
    const auto names = files_in(storage_folder());
    return std::find(names.begin(), names.end(), name) != names.end();
  }
};

TEST_F(StoredRecords, TheItemListAndTheFileHaveTheirLayout) {
  const Bytes list = WriteItemList({StoredItem{1, 0, 100, {0x0A, 0x0B, 0x0C}}});
  EXPECT_EQ(list, (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x64, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0x0A, 0x0B, 0x0C}));

  const auto sender = make_sender();
  const auto record = registry().CreateFromStored(1, {0x0A, 0x0B, 0x0C}, 0, 100LL * 10000000 + 5);
  use_config(std::string(k_collector_config) + "[Analytics.Tolbin]\r\nUseGzip=0\r\n");
  sender->Enqueue(record);
  sender->Enqueue(v3_record());
  const auto names = files_in(storage_folder());
  ASSERT_EQ(names.size(), 2u);
  ASSERT_EQ(record->GetStorageFileName().substr(0, storage_folder().size() + 1), storage_folder() + L"\\");
  const Bytes file = ReadWholeFile(storage_folder(), record->GetStorageFileName().substr(storage_folder().size() + 1));
  ASSERT_GT(file.size(), 32u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 32), file_of(3, {}));
  const Bytes protected_content(file.begin() + 32, file.end());
  EXPECT_EQ(UnprotectStoredContent(protected_content), list);
  // The store's entropy is part of the protection.
  DATA_BLOB in{static_cast<DWORD>(protected_content.size()), const_cast<BYTE*>(protected_content.data())};
  DATA_BLOB out{};
  EXPECT_FALSE(CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
}

TEST_F(StoredRecords, HandMadeFilesOfEveryVersionLoadOrStay) {
  const std::wstring a = L"00000000-0000-4000-8000-00000000000a", b = L"00000000-0000-4000-8000-00000000000b",
                     c = L"00000000-0000-4000-8000-00000000000c", d = L"00000000-0000-4000-8000-00000000000d",
                     e = L"00000000-0000-4000-8000-00000000000e", f = L"00000000-0000-4000-8000-00000000000f";
  make_sender();  // makes the folders
  v3::Envelope envelope;
  v3::Record* report = envelope.add_record();
  report->mutable_identity()->set_hwid("OLD");
  auto* event = report->add_event();
  for (int n : {1, 12, 1}) event->add_type(n);
  event->set_time(77);
  put(a, file_of(1, AsBytes(envelope.SerializeAsString())));
  put(b, file_of(1, {}));
  put(c, file_of(2, WriteItemList({StoredItem{1, 0, 200, payload_of(3)}})));
  put(d, file_of(2, WriteItemList({StoredItem{1, 0, 300, payload_of(4)}, StoredItem{1, 0, 301, payload_of(5)}})));
  put(e, file_of(4, {}));
  put(f, file_of(3, {1, 2, 3}, false));
  put(L"~0a1b2c.tmp", {1});
  put(L"notes.txt", {1});

  const auto sender = make_sender();
  sender->LoadStoredItems();
  const auto records = sender->QueuedRecords()[1];
  ASSERT_EQ(records.size(), 4u);
  std::map<std::int64_t, std::shared_ptr<RecordData>> by_time;
  for (const auto& r : records) by_time[r->GetRecordTime() / 10000000] = r;
  ASSERT_EQ(by_time.size(), 4u);
  EXPECT_EQ(by_time[77]->GetFlags() & ErrorRecord, ErrorRecord);
  EXPECT_EQ(by_time[200]->GetStorageFileName(), storage_folder() + L"\\" + c);
  EXPECT_EQ(by_time[200]->GetEventTypesText(), "1.3");
  EXPECT_EQ(by_time[300]->GetEventTypesText(), "1.4");
  EXPECT_EQ(by_time[301]->GetEventTypesText(), "1.5");

  EXPECT_FALSE(present(a));  // converted
  EXPECT_TRUE(present(b));   // nothing in it
  EXPECT_TRUE(present(c));   // serves its record
  EXPECT_FALSE(present(d));  // split
  EXPECT_TRUE(present(e));
  EXPECT_TRUE(present(f));
  EXPECT_FALSE(present(L"~0a1b2c.tmp"));
  EXPECT_TRUE(present(L"notes.txt"));
  // The version-1 record, the two split ones: one new version-3 file each.
  EXPECT_EQ(files_in(storage_folder()).size(), 5u + 3u);
  EXPECT_EQ(log_lines(plx::log::level::info, "plx::tolbin_client::RecordSender::LoadStoredItems: Reading and parsing of "
                                             "file '" + plx::strings::ToUtf8(storage_folder() + L"\\" + e) + "' failed."),
            1);

  // The identity of the version-1 file stands in: a failure can be reported.
  sender->Errors().AddExceptionError(5, "x");
  sender->Finish();
  EXPECT_EQ(sender->QueuedRecords()[1].size(), 5u);
}

TEST_F(StoredRecords, TheOldestRecordsGoBeyondTheLimit) {
  const auto sender = make_sender();
  for (int i = 0; i < 510; ++i) {
    // Times from newest to oldest, so that the oldest are not simply the first.
    sender->Enqueue(registry().CreateFromStored(1, payload_of(1), 0, (100000 - i) * 10000000LL));
  }
  EXPECT_EQ(queued(*sender), 510u);
  EXPECT_EQ(files_in(storage_folder()).size(), 510u);
  sender->Enqueue(registry().CreateFromStored(1, payload_of(1), 0, 50000 * 10000000LL));
  EXPECT_EQ(log_lines(plx::log::level::info, "Too many records stored. 11 oldest records dropped."), 1);
  const auto records = sender->QueuedRecords()[1];
  ASSERT_EQ(records.size(), 500u);
  for (const auto& r : records) EXPECT_GT(r->GetRecordTime(), (100000 - 500) * 10000000LL);
  EXPECT_EQ(files_in(storage_folder()).size(), 500u);
}

// The engine as a service: LocalSystem, with the user logged on in session 1.
class StoredRecordsOfAService : public StoredRecords {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = StoredRecords::profile();
    p.document["run_as"] = "system";
    Json::Value session;
    session["id"] = 1;
    session["user"] = "User";
    p.document["sessions"].append(session);
    return p;
  }
};

TEST_F(StoredRecordsOfAService, AFileProtectedForAnotherAccountIsIgnoredAndStays) {
  const std::wstring name = L"00000000-0000-4000-8000-000000000001";
  make_sender();
  put(name, file_of(3, ProtectStoredContent(WriteItemList({StoredItem{1, 0, 200, payload_of(3)}}))));
  HANDLE token = nullptr;
  ASSERT_TRUE(WTSQueryUserToken(1, &token)) << GetLastError();
  ASSERT_TRUE(ImpersonateLoggedOnUser(token));
  CloseHandle(token);
  {
    const auto as_user = make_sender();
    as_user->LoadStoredItems();
    EXPECT_EQ(queued(*as_user), 0u);
  }
  ASSERT_TRUE(RevertToSelf());
  EXPECT_TRUE(present(name));
  const auto as_system = make_sender();
  as_system->LoadStoredItems();
  EXPECT_EQ(queued(*as_system), 1u);
}

// The same across processes: the suite's service, a process of LocalSystem, stores a record; this process of
// the profile's user neither opens nor deletes it, and a later process of the service delivers it.
TEST_F(StoredRecords, ARecordStoredByALocalSystemProcessStaysForTheService) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  const std::filesystem::path peer = machine().host_c("Program Files/Test/record_store_peer.exe");
  plx::testing::install_peer(peer, "record_store_peer");
  const std::wstring program = L"\"C:\\Program Files\\Test\\record_store_peer.exe\" ";
  ASSERT_EQ(plx::testing::run_as_local_system(
                machine(), program + L"store C:\\Store 1 " + std::to_wstring(CurrentEventTime())),
            0u);
  const auto stored = files_in(storage_folder());
  ASSERT_EQ(stored.size(), 1u);

  const auto as_user = make_sender();
  as_user->LoadStoredItems();
  EXPECT_EQ(queued(*as_user), 0u);
  EXPECT_EQ(files_in(storage_folder()), stored);
  EXPECT_TRUE(collector.server().requests().empty());

  EXPECT_EQ(plx::testing::run_as_local_system(machine(), program + L"deliver C:\\Store"), 0u);
  EXPECT_EQ(collector.posts(tn::telemetry_collector::v3_path).size(), 1u);
  EXPECT_EQ(files_in(storage_folder()), std::vector<std::wstring>{});
}

}  // namespace
