// The encoding of the telemetry schemas, pinned by bytes that the collector and the stored record files read:
// each row is serialized to its bytes, parsed back to its fields, and read by a decoder that is not ours.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <functional>
#include <string>
#include <vector>

#include "messages/tests/decode_raw.h"
#include "messages/tests/wire_bytes.h"
#include "plx/framework/gpb/tolbin/device_info.pb.h"
#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "plx/framework/gpb/tolbin/error_msg.pb.h"
#include "telemetry/messages/ostrel/ostrel.pb.h"

namespace {

using namespace plx::messages::testing;
namespace v3 = plx::tolbin_data::proto;
namespace v4 = plx::ostrel::proto;
namespace errors = plx::tolbin_client::proto::current;

struct golden {
  std::string name;
  // The bytes the row's message serializes to: built in code, or parsed from stored bytes and written again.
  std::function<std::string()> write;
  // Parses the expected bytes and checks the fields they carry.
  std::function<void(const std::string&)> read;
  std::string hex;
  std::string decoded;  // protoc --decode_raw
};

template <class T>
T parsed(const std::string& data) {
  T m;
  EXPECT_TRUE(m.ParseFromString(data));
  return m;
}

template <class T>
std::function<std::string()> rewritten(const std::string& stored_hex) {
  return [stored_hex] { return serialize(parsed<T>(bytes(stored_hex))); };
}

std::vector<golden> cases() {
  return {
      {"EventIdsArePacked",
       [] {
         v3::Event e;
         for (int id : {1, 2, 3}) e.add_type(id);
         return serialize(e);
       },
       [](const std::string& data) {
         for (const std::string& form : {data, bytes("08 01 08 02 08 03")}) {
           const auto e = parsed<v3::Event>(form);
           ASSERT_EQ(e.type_size(), 3);
           EXPECT_EQ(e.type(0) * 100 + e.type(1) * 10 + e.type(2), 123);
         }
       },
       "0A 03 01 02 03", "1: \"\\001\\002\\003\"\n"},
      {"TimeZoneWestIsZigzag", [] { v3::Event e; e.set_time_zone(-300); return serialize(e); },
       [](const std::string& data) { EXPECT_EQ(parsed<v3::Event>(data).time_zone(), -300); }, "28 D7 04", "5: 599\n"},
      {"TimeBeforeTheEpochIsShort", [] { v3::Event e; e.set_time(-1); return serialize(e); },
       [](const std::string& data) {
         const auto e = parsed<v3::Event>(data);
         EXPECT_TRUE(e.has_time());
         EXPECT_EQ(e.time(), -1);
       },
       "10 01", "2: 1\n"},
      {"RecordWithoutEventsIsOneRecordOfItsEnvelope",
       [] {
         v3::Envelope envelope;
         envelope.add_record()->set_proto_version(18);
         return serialize(envelope);
       },
       [](const std::string& data) {
         const auto envelope = parsed<v3::Envelope>(data);
         ASSERT_EQ(envelope.record_size(), 1);
         EXPECT_EQ(envelope.record(0).event_size(), 0);
         EXPECT_EQ(envelope.record(0).proto_version(), 18);
       },
       "0A 02 40 12", "1 {\n  8: 18\n}\n"},
      {"ProductDefaultsAreNotWritten", [] { v3::Product p; p.set_code(7); return serialize(p); },
       [](const std::string& data) {
         const auto p = parsed<v3::Product>(data);
         EXPECT_FALSE(p.has_platform());
         EXPECT_FALSE(p.has_architecture());
         EXPECT_EQ(p.platform(), v3::WINDOWS);
         EXPECT_EQ(p.architecture(), v3::X86);
       },
       "38 07", "7: 7\n"},
      {"UnknownOriginSurvives", rewritten<v3::Connection>("08 07 10 05"),
       [](const std::string& data) {
         const auto c = parsed<v3::Connection>(data);
         EXPECT_FALSE(c.has_origin());
         EXPECT_EQ(c.send_time(), 5);
       },
       // The known field first, then the kept one.
       "10 05 08 07", "2: 5\n1: 7\n"},
      {"PlaceholderKeepsThePayloadBytes",
       [] {
         v4::InternalRecordWin r;
         EXPECT_TRUE(r.mutable_placeholder()->ParseFromString(bytes("08 05 12 02 61 62")));
         return serialize(r);
       },
       [](const std::string& data) {
         const auto r = parsed<v4::InternalRecordWin>(data);
         ASSERT_TRUE(r.has_placeholder());
         EXPECT_EQ(hex(r.placeholder().unknown_fields()), "08 05 12 02 61 62");
       },
       "C2 3E 06 08 05 12 02 61 62", "1000 {\n  1: 5\n  2: \"ab\"\n}\n"},
      {"BrowserTypeOutOfRangeIsKeptAfterTheKnownFields", rewritten<v4::Browser>("08 10 12 01 31"),
       [](const std::string& data) {
         const auto b = parsed<v4::Browser>(data);
         EXPECT_FALSE(b.has_type());
         EXPECT_EQ(b.type(), 1);
         EXPECT_EQ(b.version(), "1");
       },
       "12 01 31 08 10", "2: \"1\"\n1: 16\n"},
      {"PlatformTimeZoneIsZigzag", [] { v4::Platform p; p.set_time_zone(-60); return serialize(p); },
       [](const std::string& data) {
         const auto p = parsed<v4::Platform>(data);
         EXPECT_EQ(p.time_zone(), -60);
         EXPECT_EQ(p.os(), 1);
         EXPECT_EQ(p.architecture(), 1);
       },
       "40 77", "8: 119\n"},
      {"SmbManagedStateZeroSetIsWritten",
       [] {
         v4::SMB s;
         s.set_managed_state(v4::SMB::MANAGED_STATE_0);
         return serialize(s);
       },
       [](const std::string& data) { EXPECT_TRUE(parsed<v4::SMB>(data).has_managed_state()); }, "08 00", "1: 0\n"},
      {"SmbManagedStateUnsetIsNothing", [] { return serialize(v4::SMB()); },
       [](const std::string& data) {
         const auto s = parsed<v4::SMB>(data);
         EXPECT_FALSE(s.has_managed_state());
         EXPECT_EQ(s.managed_state(), 0);
       },
       "", ""},
      {"ProductEnumDefaults", [] { v4::Product p; p.set_id(3); return serialize(p); },
       [](const std::string& data) {
         const auto p = parsed<v4::Product>(data);
         EXPECT_EQ(int(p.mode()) + int(p.state()) + int(p.backend_env()) + int(p.sender_application_module()), 4);
         EXPECT_FALSE(p.has_mode() || p.has_state() || p.has_backend_env() || p.has_sender_application_module());
       },
       "08 03", "1: 3\n"},
      {"ErrorDataDefaultsAndHttps",
       [] {
         errors::ErrorData e;
         e.set_protocol(errors::HTTPS);
         return serialize(e);
       },
       [](const std::string& data) {
         const auto e = parsed<errors::ErrorData>(data);
         EXPECT_FALSE(e.has_type());
         EXPECT_EQ(e.type(), errors::Exception);
         EXPECT_EQ(e.protocol(), errors::HTTPS);
         EXPECT_EQ(parsed<errors::ErrorData>("").protocol(), errors::protocol_undefined);
       },
       "28 02", "5: 2\n"},
      {"HardwareInfoRam",
       [] {
         com::dorad::analytics::proto::blob::deviceinfo::HardwareInfo h;
         h.set_ram(4096);
         return serialize(h);
       },
       [](const std::string& data) {
         const auto h = parsed<com::dorad::analytics::proto::blob::deviceinfo::HardwareInfo>(data);
         EXPECT_EQ(h.ram(), 4096);
         EXPECT_FALSE(h.has_device_model());
       },
       "50 80 20", "10: 4096\n"},
      {"ResponseAcceptanceWithoutInfo",
       [] {
         v4::Response r;
         r.set_success(true);
         return serialize(r);
       },
       [](const std::string& data) {
         const auto r = parsed<v4::Response>(data);
         EXPECT_TRUE(r.success());
         EXPECT_FALSE(r.has_info());
         EXPECT_EQ(r.info(), "");
       },
       "08 01", "1: 1\n"},
  };
}

class RecordMessages : public ::testing::TestWithParam<golden> {};

TEST_P(RecordMessages, WriteReadAndDecodeTheGoldenBytes) {
  const golden& g = GetParam();
  const std::string written = g.write();
  EXPECT_EQ(hex(written), g.hex);
  g.read(bytes(g.hex));
  EXPECT_EQ(decode_raw(bytes(g.hex)), g.decoded);
}

INSTANTIATE_TEST_SUITE_P(Table, RecordMessages, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

TEST(RecordMessagesSchemas, AreRegisteredAtStartUnderTheirFileNames) {
  EXPECT_NE(google::protobuf::DescriptorPool::generated_pool()->FindFileByName(
                "plx/framework/gpb/tolbin/dorad_analytics_sender.proto"),
            nullptr);
  EXPECT_EQ(v4::InternalRecordWin().GetTypeName(), "plx.ostrel.proto.InternalRecordWin");
}

}  // namespace
