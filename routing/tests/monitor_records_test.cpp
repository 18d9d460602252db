#include <gtest/gtest.h>

#include <cmath>

#include "routing/monitor/handling_info.h"

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::monitor;

TEST(MonitorRecords, RoutingParametersAreAnArrayOfNameAndValuePairs) {
  const routing_parameters parameters = {{"b", {7, ""}}, {"a", {-1, "x"}}};
  const Json::Value json = RoutingParametersToJson(parameters);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0][0], "a");
  EXPECT_EQ(json[0][1]["numValue"], -1);
  EXPECT_EQ(json[0][1]["textValue"], "x");
  EXPECT_EQ(json[1][0], "b");
  EXPECT_EQ(RoutingParametersFromJson(json), parameters);
  EXPECT_TRUE(RoutingParametersToJson({}).isArray());
}

TEST(MonitorRecords, EventRecordsNameTheirHandlersAndTimes) {
  event_handling_info_2 info;
  info.handlers = {{3, "exact"}, {0, "star"}};
  Json::Value json;
  ToJson(json, info);
  EXPECT_TRUE(json["attributes"].isArray());
  ASSERT_EQ(json["handlers"].size(), 2u);
  EXPECT_EQ(json["handlers"][1]["pathLevel"], 0);
  EXPECT_EQ(json["handlers"][1]["description"], "star");
  EXPECT_TRUE(json["handlerInfo"].isNull());
  EXPECT_TRUE(json.isMember("cpuSec"));
  EXPECT_TRUE(json.isMember("durationSec"));
  info.handlerInfo = event_handler_info{3, "Sync: exact"};
  ToJson(json, info);
  EXPECT_EQ(json["handlerInfo"]["description"], "Sync: exact");
}

TEST(MonitorRecords, RequestAndDriftonRecordsCarryTheirHandlers) {
  request_handling_info_3 request;
  request.phase = request_handling_phase::fallbackHandlers;
  request.notHandledBy = {{2, "declined", 0.5, 0.25}};
  request.handledBy = handler_info{1, "answered", 1, 1};
  Json::Value json;
  ToJson(json, request);
  EXPECT_EQ(json["phase"]["value"], 3);
  EXPECT_EQ(json["phase"]["name"], "fallbackHandlers");
  EXPECT_EQ(json["notHandledBy"][0]["description"], "declined");
  EXPECT_EQ(json["notHandledBy"][0]["durationSec"], 0.5);
  EXPECT_EQ(json["handledBy"]["pathLevel"], 1);
  EXPECT_TRUE(json["activeHandler"].isNull());

  drifton_handling_info_3 drifton;
  drifton.activeHandler = handler_info{0, "running"};
  drifton.handledBy = {{3, "first"}};
  ToJson(json, drifton);
  EXPECT_EQ(json["activeHandler"]["description"], "running");
  EXPECT_EQ(json["handledBy"][0]["description"], "first");
  EXPECT_FALSE(json.isMember("phase"));
}

}  // namespace
