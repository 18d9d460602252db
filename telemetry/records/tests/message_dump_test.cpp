// The text dump of both formats against golden files that hold every printed field and the forms of the
// line format, the dump files of a sent request, and the depth bound of nested unknown fields.
#include "telemetry/records/dump/message_dump.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <fstream>
#include <sstream>

#include "telemetry/records/formats/ostrel_record_data.h"
#include "telemetry/records/formats/tolbin_record_data.h"
#include "telemetry/records/tests/support/records_fixture.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
namespace v3 = plx::tolbin_data::proto;
namespace v4 = plx::ostrel::proto;

std::string golden(const char* name) {
  std::ifstream in(std::string(PLX_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string read_machine_file(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string text(1 << 16, '\0');
  DWORD read = 0;
  ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
  CloseHandle(file);
  text.resize(read);
  return text;
}

// Dumps rendered with the C library's local time in a zone of its own.
class MessageDump : public records_test {
 protected:
  void SetUp() override {
    records_test::SetUp();
    if (const char* tz = getenv("TZ")) old_tz_ = tz;
    setenv("TZ", "CET-1", 1);
    tzset();
  }
  void TearDown() override {
    if (old_tz_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_tz_.c_str(), 1);
    }
    tzset();
    records_test::TearDown();
  }

 private:
  std::string old_tz_;
};

v3::Record full_v3_record() {
  v3::Record r;
  v3::Connection& c = *r.mutable_connection();
  c.set_ip(std::string("\xc0\xa8\x00\x01", 4));
  c.set_ip6(std::string("\x20\x01\x0d\xb8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01", 16));
  c.set_send_time(1700000000);
  c.set_origin(v3::CLIENT);
  r.set_proto_version(18);
  v3::Event& e = *r.add_event();
  e.add_type(28);
  e.add_type(1);
  e.set_time(1700000000);
  auto* text = e.add_params();
  text->set_key("name");
  text->set_value("value");
  auto* number = e.add_params();
  number->set_key("count");
  number->set_num_value(255);
  e.add_params()->set_key("empty");
  e.set_blob(std::string("\x08\x96\x01\x12\x03" "abc\x1d\x01\x00\x00\x00\x21\x02\x00\x00\x00\x00\x00\x00\x00", 22));
  v3::Event& second = *r.add_event();
  second.add_type(12);
  second.set_blob("0123456789abcdef");
  v3::Product& p = *r.mutable_product();
  p.set_code(7);
  p.set_variant(12);
  p.set_version("24.1");
  p.set_platform(v3::WINDOWS);
  p.set_architecture(v3::X64);
  p.set_platform_version("10.0 (Build 22631, x64)");
  p.set_internal_build(true);
  v3::Identity& i = *r.mutable_identity();
  i.set_hwid("HW");
  i.set_guid("G");
  i.add_account_ids("a1");
  i.add_account_ids("a2");
  return r;
}

v4::InternalRecordWin full_v4_record(bool with_event) {
  v4::InternalRecordWin r;
  if (with_event) {
    r.mutable_event()->set_type(28);
    r.mutable_event()->set_subtype(1);
    r.mutable_event()->set_time(1700000000123);
  }
  r.mutable_identity()->set_guid("G");
  v4::Product& p = *r.mutable_product();
  p.set_id(7);
  p.set_mode(v4::Product::MODE_2);
  p.set_internal_name("internal");
  p.set_policy_skup("policy");
  p.add_modules()->set_kyrning_skup("k");
  v4::Platform& pl = *r.mutable_platform();
  pl.set_os(v4::Platform::OS_1);
  pl.set_version("10.0");
  pl.set_time_zone(-60);
  r.mutable_installation()->set_aiid("aiid");
  r.mutable_corvil()->set_name("corvil");
  r.mutable_geo()->set_ip(std::string("\xc0\xa8\x00\x01", 4));
  r.mutable_browser()->set_type(v4::Browser::TYPE_3);
  r.mutable_ab_test()->add_test("t1");
  r.mutable_smb()->set_managed_state(v4::SMB::MANAGED_STATE_0);
  r.mutable_migration()->set_brcm2qnd_migrated(false);
  r.mutable_placeholder()->ParseFromString(std::string("\x08\x05\x12\x02\x61\x62", 6));
  return r;
}

TEST_F(MessageDump, AV3RecordPrintsEveryListedField) {
  std::ostringstream out;
  DumpMessage(out, "", full_v3_record());
  EXPECT_EQ(out.str(), golden("v3_record.txt"));
}

TEST_F(MessageDump, AV4RecordPrintsEveryListedField) {
  std::ostringstream out;
  DumpMessage(out, " | ", full_v4_record(false));
  EXPECT_EQ(out.str(), golden("v4_record.txt"));
}

TEST_F(MessageDump, DumpFilesOfBothFormatsCloseWithTheRequestAndTheReply) {
  auto request = plx::net::HttpRequest::CreatePost(plx::net::Url::FromWideString(L"https://collector.test:8443/receive3"),
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
  request->serverAddress = L"127.0.0.1";
  plx::net::HttpResponse response{request, 200, "OK", nullptr};

  v3::Envelope envelope;
  *envelope.add_record() = full_v3_record();
  const auto v3_record = registry().Create(1);
  v3_record->WriteDump(L"C:\\v3.txt", AsBytes(envelope.SerializeAsString()), response, AsBytes("Receiver-Ack: ok"));
  EXPECT_EQ(read_machine_file(L"C:\\v3.txt"), golden("v3_record.txt") + "\n---------------\n"
            "URL: https://collector.test:8443\nIP: 127.0.0.1\nStatus: 200\nServer response:\nReceiver-Ack: ok\n");

  v4::InternalEnvelopeWin v4_envelope;
  *v4_envelope.add_record() = full_v4_record(false);
  *v4_envelope.add_record() = full_v4_record(true);
  v4::Response answer;
  answer.set_success(true);
  answer.set_info("two issues");
  auto* validation = answer.add_validations();
  validation->set_record(1);
  validation->add_message("bad field");
  validation->add_message("bad time");
  const auto v4_record = registry().Create(3);
  v4_record->WriteDump(L"C:\\v4.txt", AsBytes(v4_envelope.SerializeAsString()), response,
                       AsBytes(answer.SerializeAsString()));
  const std::string dump = read_machine_file(L"C:\\v4.txt");
  EXPECT_EQ(dump.substr(0, 10), "record[0]\n");
  EXPECT_NE(dump.find("record[1]\n | event\n |  | type: 28\n |  | subtype: 1\n |  | time: 1700000000123\n"),
            std::string::npos);
  EXPECT_NE(dump.find("\n\n---------------\nURL: https://collector.test:8443\nIP: 127.0.0.1\nStatus: 200\n"
                      "Server response:\nError: two issues\nIssue record: 1\n\tbad field\n\tbad time\n"),
            std::string::npos)
      << dump;

  answer.set_success(false);
  v4_record->WriteDump(L"C:\\v4.txt", AsBytes(v4_envelope.SerializeAsString()), response,
                       AsBytes(answer.SerializeAsString()));
  const std::string refused = read_machine_file(L"C:\\v4.txt");
  EXPECT_EQ(refused.substr(refused.size() - 45), "Server response:\n!!Incorrect server response\n");
  // A dump that cannot be written is no error.
  v4_record->WriteDump(L"C:\\missing\\folder\\v4.txt", {}, response, {});
}

TEST_F(MessageDump, ABlobNestedDeeperThanTheBoundIsPrintedAsHexBelowIt) {
  std::string blob = std::string("\x08\x01", 2);
  for (int level = 1; level < 40; ++level) blob = std::string("\x0a", 1) + char(blob.size()) + blob;
  std::ostringstream out;
  DumpPayload(out, "", blob);
  const std::string text = out.str();
  std::size_t fields = 0;
  for (std::size_t at = text.find("Field #"); at != std::string::npos; at = text.find("Field #", at + 1)) ++fields;
  EXPECT_EQ(fields, static_cast<std::size_t>(kMaxDumpDepth));
  EXPECT_EQ(text.find("TYPE_VARINT"), std::string::npos);
  const std::size_t hex = text.find("          0  1  2  3");
  ASSERT_NE(hex, std::string::npos);
  EXPECT_EQ(text.find("          0  1  2  3", hex + 1), std::string::npos);
}

TEST_F(MessageDump, GroupsNestAndOnlyUnbrokenRunsOfNumbersReadAsMessages) {
  std::ostringstream group;
  DumpPayload(group, "", std::string("\x0b\x10\x07\x0c", 4));
  EXPECT_EQ(group.str(),
            "Field #1\n | Type: TYPE_GROUP\n |  | Field #2\n |  |  | Type: TYPE_VARINT\n |  |  | Value: 7 0x7\n");
  const struct {
    std::string inner;
    bool as_fields;
  } rows[] = {{std::string("\x08\x01\x08\x02", 4), true},
              {std::string("\x08\x01\x10\x02\x08\x03", 6), false},
              {std::string(), false}};
  for (const auto& r : rows) {
    std::ostringstream out;
    DumpPayload(out, "", std::string("\x0a", 1) + char(r.inner.size()) + r.inner);
    EXPECT_EQ(out.str().find(" | Field #") != std::string::npos, r.as_fields) << out.str();
    EXPECT_EQ(out.str().find("0  1  2") == std::string::npos, r.as_fields) << out.str();
  }
}

TEST_F(MessageDump, HexRowsLineUpTheirCharacters) {
  std::ostringstream out;
  DumpHex(out, "P", "abc");
  EXPECT_EQ(out.str(), "P          0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\nP00000000 61 62 63" +
                           std::string(41, ' ') + "abc\n");
  std::ostringstream empty;
  DumpHex(empty, "", "");
  EXPECT_EQ(empty.str(), "          0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\n");
  std::ostringstream mixed;
  DumpHex(mixed, "", std::string("\x01\x7f\x80 ~", 5));
  EXPECT_NE(mixed.str().find("  ... ~\n"), std::string::npos) << mixed.str();
}

TEST_F(MessageDump, AbsentMessagesAndUnrenderableTimes) {
  std::ostringstream out;
  DumpMessage(out, " | ", v4::InternalRecordWin());
  EXPECT_EQ(out.str().substr(0, 20), " | event: __null__\n ");
  std::ostringstream geo;
  DumpMessage(geo, "", v4::Geo());
  EXPECT_EQ(geo.str(), "ip:__null__\n");
  v3::Connection unrenderable;
  unrenderable.set_send_time(INT64_MAX);
  std::ostringstream connection;
  DumpMessage(connection, "P", unrenderable);
  EXPECT_EQ(connection.str(), "\n");
}

}  // namespace
