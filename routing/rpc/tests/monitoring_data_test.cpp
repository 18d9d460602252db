// The monitoring records: their JSON forms (written and read back), the phase's forms, the reading errors
// and the binary form's order and count checks.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/blob_streams.h"
#include "routing/rpc/data/monitoring_data.h"

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::rpc;
using plx::serialization::in_blob_ref_stream;
using plx::serialization::out_blob_stream;

Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  Json::CharReaderBuilder reader;
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(reader, in, &value, &errors)) << text;
  return value;
}

template <class Tuple>
Tuple BinaryRoundTrip(const Tuple& value) {
  out_blob_stream out;
  Serialize(out, value);
  const auto bytes = out.TakeBlob();
  in_blob_ref_stream in(bytes);
  Tuple back;
  Deserialize(in, back);
  EXPECT_EQ(in.Remaining(), 0u);
  return back;
}

TEST(MonitoringData, AnEmptyRequestRecordWritesNullsAndEmptyLists) {
  RequestMonitoringTuple empty;
  Json::Value json;
  ToJson(json, empty);
  ASSERT_TRUE(json.isArray());
  ASSERT_EQ(json.size(), 1u);
  const Json::Value& r = json[0];
  for (const char* member : {"inData", "outData", "errData", "exception"}) EXPECT_TRUE(r[member].isNull()) << member;
  EXPECT_TRUE(r["handlingInfo"]["activeHandler"].isNull());
  EXPECT_TRUE(r["handlingInfo"]["handledBy"].isNull());
  EXPECT_EQ(r["handlingInfo"]["notHandledBy"], Json::Value(Json::arrayValue));
  EXPECT_EQ(r["handlingInfo"]["phase"], Parse(R"({"value":0,"name":"beforeHandling"})"));
  EXPECT_EQ(r["routingParameters"], Json::Value(Json::arrayValue));
}

TEST(MonitoringData, ThePhaseIsWrittenWithItsNameAndReadInEveryForm) {
  struct Written {
    int phase;
    const char* json;
  };
  for (const Written& w : {Written{4, R"({"value":4,"name":"finished"})"}, Written{9, R"({"value":9})"}}) {
    RequestMonitoringTuple record;
    record.record.handlingInfo.phase = static_cast<monitor::request_handling_phase>(w.phase);
    Json::Value json;
    ToJson(json, record);
    EXPECT_EQ(json[0]["handlingInfo"]["phase"], Parse(w.json));
  }
  const std::string base = R"([{"path":"p","sender":"s","handlingInfo":{"phase":)";
  struct Read {
    const char* phase;
    int value;
  };
  for (const Read& r : {Read{R"({"name":"rpc"})", 6}, Read{R"("rpc")", 6}, Read{"5", 5}, Read{"null", 0}}) {
    SCOPED_TRACE(r.phase);
    RequestMonitoringTuple record;
    FromJson(Parse(base + r.phase + "}}]"), record);
    EXPECT_EQ(static_cast<int>(record.record.handlingInfo.phase), r.value);
  }
  RequestMonitoringTuple record;
  try {
    FromJson(Parse(base + R"("later"}}])"), record);
    ADD_FAILURE() << "no error";
  } catch (const plx::exceptions::error& e) {
    EXPECT_NE(std::string(e.what()).find("request_handling_phase>::FromString: unknown enum name."), std::string::npos)
        << e.what();
  }
}

TEST(MonitoringData, RecordsRoundTripInJsonAndBinaryWithTheirTimesInOrder) {
  EventMonitoringTuple event;
  event.record.path = "app.tick";
  event.record.data = Parse(R"({"a":1})");
  event.record.routingParameters = {{"k", {5, "v"}}};
  event.record.sender = L"monitored \u00e9\U0001F600";
  event.record.handlingInfo.handlers = {{1, "h"}};
  event.record.handlingInfo.cpuSec = 1.5;
  event.record.handlingInfo.durationSec = 2.5;
  Json::Value json;
  ToJson(json, event);
  EXPECT_EQ(json[0]["sender"].asString(), "monitored \xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(json[0]["routingParameters"], Parse(R"([["k",{"numValue":5,"textValue":"v"}]])"));
  EventMonitoringTuple back;
  FromJson(json, back);
  EXPECT_EQ(back.record.sender, event.record.sender);
  EXPECT_EQ(back.record.data, event.record.data);
  EXPECT_EQ(back.record.handlingInfo.handlers.size(), 1u);

  const EventMonitoringTuple binary = BinaryRoundTrip(event);
  EXPECT_EQ(binary.record.path, "app.tick");
  EXPECT_EQ(binary.record.sender, event.record.sender);
  EXPECT_EQ(binary.record.routingParameters, event.record.routingParameters);
  EXPECT_EQ(binary.record.handlingInfo.cpuSec, 1.5);
  EXPECT_EQ(binary.record.handlingInfo.durationSec, 2.5);

  // The event record ends with cpuSec then durationSec; the drifton record keeps durationSec first, then
  // cpuSec and its exception flag.
  out_blob_stream out;
  Serialize(out, event);
  const auto bytes = out.TakeBlob();
  double last_two[2];
  std::memcpy(last_two, bytes.data() + bytes.size() - 16, 16);
  EXPECT_EQ(last_two[0], 1.5);
  EXPECT_EQ(last_two[1], 2.5);
  DriftonMonitoringTuple drifton;
  drifton.record.handlingInfo.durationSec = 3.0;
  drifton.record.handlingInfo.cpuSec = 4.0;
  out_blob_stream drifton_out;
  Serialize(drifton_out, drifton);
  const auto drifton_bytes = drifton_out.TakeBlob();
  std::memcpy(last_two, drifton_bytes.data() + drifton_bytes.size() - 17, 16);
  EXPECT_EQ(last_two[0], 3.0);
  EXPECT_EQ(last_two[1], 4.0);
  EXPECT_EQ(drifton_bytes.back(), 0);  // no exception
  EXPECT_TRUE(std::isnan(BinaryRoundTrip(RequestMonitoringTuple{}).record.handlingInfo.durationSec));
}

TEST(MonitoringData, MalformedFormsAreRefusedWithTheirErrors) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"([])", "Array size is not he same as tuple size."},
      {R"([{"path":"p","sender":"s"},{}])", "Array size is not he same as tuple size."},
      {R"({})", "Array value expected."},
      {R"([{"path":"p","sender":"s","routingParameters":[["k"]]}])", "Array size should be exactly 2."},
      {R"([{"path":"p","sender":"s","routingParameters":[["k",{}]]}])", "Error parsing 'textValue' member"},
      {R"([{"sender":"s"}])", "Error parsing 'path' member"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EventMonitoringTuple record;
    try {
      FromJson(Parse(c.json), record);
      ADD_FAILURE() << "no error";
    } catch (const plx::exceptions::error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  // A map count beyond the bytes fails before any entry is read.
  out_blob_stream out;
  plx::serialization::Serialize(out, std::string("p"));
  plx::serialization::Serialize(out, static_cast<std::uint8_t>(0));
  plx::serialization::Serialize(out, static_cast<std::uint32_t>(1000));
  const auto bytes = out.TakeBlob();
  in_blob_ref_stream in(bytes);
  EventMonitoringTuple record;
  try {
    Deserialize(in, record);
    ADD_FAILURE() << "no error";
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(std::string(e.what()), "plx::serialization::Deserialize: Invalid container size: 1000");
  }
}

}  // namespace
