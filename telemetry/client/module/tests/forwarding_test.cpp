// Forwarding inside one process over the event bus: the binary layout of the forwarded event, a payload
// that does not read, a duplicated parameter, and a forwarding client's events, flushes and identities
// reaching the standalone sender of the process.
#include "telemetry/client/module/forwarding/event_routing_defs.h"

#include <gtest/gtest.h>

#include <thread>

#include "framework/serialization/binary/bin_serialization_module.h"
#include "routing/client/client.h"
#include "telemetry/client/module/client/tolbin_client.h"
#include "telemetry/client/module/sender/standalone_sender.h"
#include "telemetry/client/module/tests/support/client_fixture.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
namespace defs = plx::tolbin_client::event_routing_defs;

// A broadcast that returns once every handler it started has ended.
const plx::event_routing::routing_parameters k_synchronous = {{"synchronous", {0xFFFFFFFF, ""}}};

std::vector<std::uint8_t> Bytes(const defs::SendEventSerData& data) {
  plx::serialization::out_blob_stream out;
  defs::Serialize(out, data);
  return out.TakeBlob();
}

defs::SendEventSerData Read(const std::vector<std::uint8_t>& bytes) {
  plx::serialization::in_blob_ref_stream in(bytes);
  defs::SendEventSerData data;
  defs::Deserialize(in, data);
  return data;
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

class Forwarding : public client_test {
 protected:
  double scale() const override { return 0.001; }
  void TearDown() override {
    if (standalone) {
      standalone->Close();
      standalone->WaitForAllCurrentlyRunningTasks(plx::threading::infinite);
      standalone.reset();
    }
    client_test::TearDown();
  }
  TolbinStandAloneSender& sender() { return *static_cast<TolbinClient&>(*standalone).StandAloneSender(); }
  std::shared_ptr<ITolbinClient> standalone;
};

TEST_F(Forwarding, TheForwardedEventsLayout) {
  TolbinEvent event;
  event.GetParams().clear();
  event.SetType({7, 3});
  event.SetTime(0x0102030405060708);
  const std::vector<std::uint8_t> bare = Bytes(defs::FromEvent(12, 0, event));
  ASSERT_EQ(bare.size(), 48u);
  const std::vector<std::uint8_t> expected = {
      12, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1,
      0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(bare, expected);
  event.GetParams()[L"a"] = ParamValue{ParamValue::Text, L"xy", 0};
  const std::vector<std::uint8_t> with_param = Bytes(defs::FromEvent(12, 0, event));
  EXPECT_EQ(with_param.size(), 48u + 26u);
  const defs::SendEventSerData back = Read(with_param);
  EXPECT_EQ(back.product, 12);
  EXPECT_EQ(back.type, (std::vector<std::uint32_t>{7, 3}));
  EXPECT_EQ(back.time, 0x0102030405060708);
  ASSERT_EQ(back.params.size(), 1u);
  EXPECT_EQ(back.params[0].key, L"a");
  EXPECT_EQ(back.params[0].text, L"xy");
  EXPECT_EQ(back.record_data_mask, -1);
}

TEST_F(Forwarding, CountsBeyondTheBytesLeftAreRefused) {
  TolbinEvent event;
  event.GetParams().clear();
  event.SetType({7, 3});
  event.GetParams()[L"k"] = ParamValue{ParamValue::Text, L"t", 0};
  const std::vector<std::uint8_t> good = Bytes(defs::FromEvent(1, 0, event));
  const struct {
    std::size_t at;
    std::uint32_t count;
    const char* error;
  } cases[] = {
      {8, 1000, "plx::serialization::DeserializeSeqContainer: Invalid container size: 1000"},
      {8, 0xFFFFFFFF, "plx::serialization::DeserializeSeqContainer: Invalid container size: 4294967295"},
      {32, 500, "plx::serialization::DeserializeSeqContainer: Invalid container size: 500"},  // blob
      {36, 70, "plx::serialization::DeserializeSeqContainer: Invalid container size: 70"},    // params
      {40, 90, "plx::serialization::Deserialize: Invalid string size: 90"},                   // key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    std::vector<std::uint8_t> bytes = good;
    PutU32(bytes, c.at, c.count);
    EXPECT_EQ(raised([&] { Read(bytes); }), c.error);
  }
  // Cut anywhere, the payload is missing data.
  for (std::size_t size = 0; size < good.size(); size += 7) {
    EXPECT_NE(raised([&] { Read(std::vector<std::uint8_t>(good.begin(), good.begin() + size)); }), "") << size;
  }
}

TEST_F(Forwarding, ADuplicatedKeyKeepsTheFirstAndUnknownKindsAreSkipped) {
  defs::SendEventSerData data;
  data.type = {1};
  data.params = {{L"a", 1, L"first", 0}, {L"a", 2, L"", 5}, {L"b", 9, L"x", 1}, {L"c", 0, L"ignored", 3}};
  const auto event = defs::ToEvent(Read(Bytes(data)));
  const ParamMap& params = event->GetParams();
  ASSERT_TRUE(params.contains(L"a"));
  EXPECT_EQ(params.at(L"a").kind, ParamValue::Text);
  EXPECT_EQ(params.at(L"a").text, L"first");
  EXPECT_FALSE(params.contains(L"b"));
  ASSERT_TRUE(params.contains(L"c"));
  EXPECT_EQ(params.at(L"c").kind, ParamValue::None);
  EXPECT_TRUE(params.at(L"c").text.empty());
}

TEST_F(Forwarding, AForwardersEventsAndFlushesReachTheStandaloneSender) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  standalone = module()->CreateClient(L"");
  standalone->GetProductClient(12)->SetIdentity(std::make_shared<test_identity>([&] {
    test_identity id = identity;
    id.code = 12;
    return id;
  }()));
  TolbinClient forwarder;
  forwarder.InitializeAsEventRoutingSender();
  const auto product = forwarder.GetProductClient(12);
  const std::int64_t seconds = CurrentEventTime() / 10000000 - 60;
  const std::int64_t time = seconds * 10000000;
  auto event = module()->CreateEvent();
  event->SetType({7, 3});
  event->SetTime(time);
  event->GetParams()[L"a"] = ParamValue{ParamValue::Text, L"xy", 0};
  product->SendEvent(0, event);
  const auto queue = sender().Registration(12)->GetOrCreateQueue(0, 1);
  while (queue->PendingCount() < 1) std::this_thread::yield();
  product->Flush();
  while (collector.posts(tn::telemetry_collector::v3_path).empty()) std::this_thread::yield();
  const auto envelopes = collector.v3_envelopes();
  ASSERT_EQ(envelopes.size(), 1u);
  const auto& sent = envelopes[0].record(0).event(0);
  EXPECT_EQ(sent.type(0), 7);
  EXPECT_EQ(sent.type(1), 3);
  EXPECT_EQ(sent.time(), seconds);
  ASSERT_EQ(sent.params_size(), 1);
  EXPECT_EQ(sent.params(0).value(), "xy");
}

TEST_F(Forwarding, AForwarderCannotRegisterIdentities) {
  const auto sender = TolbinClient::CreateEventRoutingSender();
  const std::string prefix = "plx::tolbin_client::TolbinClient::CreateEventRoutingSender::EventRoutingSender::";
  EXPECT_EQ(raised([&] { sender->RegisterProduct(std::make_shared<test_identity>()); }),
            prefix + "RegisterProduct: Not implemented.");
  EXPECT_EQ(raised([&] { sender->RegisterUser(1, nullptr); }), prefix + "RegisterUser: Not implemented.");
  EXPECT_EQ(raised([&] { sender->CloseSession(1); }), prefix + "CloseSession: Not implemented.");
}

TEST_F(Forwarding, APayloadThatDoesNotReadSendsNothing) {
  standalone = module()->CreateClient(L"");
  TolbinEvent event;
  event.SetType({7, 3});
  std::vector<std::uint8_t> bytes = Bytes(defs::FromEvent(12, 0, event));
  PutU32(bytes, 8, 1000);
  auto holder = plx::serialization::BinSerialization()->CreateData(defs::SendEventSerData::data_type_name);
  ASSERT_NE(holder, nullptr);
  holder->GetData().SetSerializedData(bytes.data(), bytes.size());
  plx::event_routing::Broadcast(defs::k_send_event_path, holder, k_synchronous);
  EXPECT_EQ(sender().Registration(12), nullptr);
  // A well-formed one arrives.
  std::vector<std::uint8_t> good = Bytes(defs::FromEvent(12, 0, event));
  auto fine = plx::serialization::BinSerialization()->CreateData(defs::SendEventSerData::data_type_name);
  fine->GetData().SetSerializedData(good.data(), good.size());
  plx::event_routing::Broadcast(defs::k_send_event_path, fine, k_synchronous);
  ASSERT_NE(sender().Registration(12), nullptr);
  EXPECT_EQ(sender().Registration(12)->GetOrCreateQueue(0, 1)->PendingCount(), 1u);
}

}  // namespace
