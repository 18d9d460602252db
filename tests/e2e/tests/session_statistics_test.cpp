// The session statistics of the operations through the real programs: the JSON telemetry's collector is the
// update server's "/v4/receive/json/", which the machine names "collector.dorad.test". The installation, the
// update, the repair and the change each post their start and end events of type 70 inside the reporter's
// envelope, the end event with the run's downloads, the parts' versions and the result.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cctype>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/files/operations/file_operations.h"
#include "framework/strings/hex.h"
#include "platform/base/wide.h"
#include "system/hardware/midex.h"
#include "tests/e2e/road_fixture.h"

namespace plx::e2e {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The envelopes of the posts by "type.subtype"; each post one line of one record on the path of its type.
std::map<std::string, Json::Value> Envelopes(const std::vector<std::pair<std::string, std::string>>& posts) {
  std::map<std::string, Json::Value> envelopes;
  for (const auto& [request, body] : posts) {
    Json::Value document;
    Json::CharReaderBuilder reader;
    std::string errors;
    std::istringstream in(body);
    EXPECT_TRUE(Json::parseFromStream(reader, in, &document, &errors)) << errors << body;
    EXPECT_EQ(document["record"].size(), 1u) << body;
    const Json::Value& envelope = document["record"][0];
    const std::string type = std::to_string(envelope["event"]["type"].asInt());
    EXPECT_EQ(request, "POST /v4/receive/json/" + type);
    const std::string id = type + "." + std::to_string(envelope["event"]["subtype"].asInt());
    EXPECT_EQ(envelopes.count(id), 0u) << id << " came twice";
    envelopes[id] = envelope;
  }
  return envelopes;
}

std::vector<std::string> Ids(const std::map<std::string, Json::Value>& envelopes) {
  std::vector<std::string> ids;
  for (const auto& [id, envelope] : envelopes) ids.push_back(id);
  return ids;
}

TEST_F(Road, TheOperationsPostTheirSessionStatisticsToTheJsonCollector) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(Run(std::wstring(kSilentSfx) + L" /cookie:c-17", false), 0u) << EngineLog();

  std::uint8_t fingerprint[32] = {};
  ASSERT_EQ(utils::ComputeMidex(1, nullptr, fingerprint, nullptr), 0u);
  const std::string hwid = Upper(strings::BytesToHex(fingerprint, sizeof(fingerprint), false, ""));
  const std::string guid = platform::to_utf8(SetupIniValue(L"Common", L"GUID"));
  ASSERT_FALSE(guid.empty());
  // Every event of every run: the machine's and the installation's identity, the installation cookie and
  // this product of edition 1; `version` is the program version the run reports.
  const auto expect_envelope = [&](const Json::Value& envelope, const char* version) {
    EXPECT_EQ(envelope["identity"]["hwid"].asString(), hwid);
    EXPECT_EQ(envelope["identity"]["guid"].asString(), guid);
    EXPECT_EQ(envelope["installation"]["aiid"].asString(), "c-17");
    EXPECT_EQ(envelope["platform"]["os"].asInt(), 1);
    EXPECT_EQ(envelope["platform"]["version"].asString(), "10.0");
    EXPECT_EQ(envelope["platform"]["architecture"].asInt(), 2);
    EXPECT_EQ(envelope["product"]["id"].asInt(), 1);
    EXPECT_EQ(envelope["product"]["edition"].asInt(), 1);
    EXPECT_EQ(envelope["product"]["version_app"].asString(), version);
    EXPECT_GT(envelope["event"]["time"].asInt64(), 1600000000000LL);
  };
  const std::regex session("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

  // 1. The silent installation, its introduction first, reports the version it installs; its end, what the
  // container brought.
  auto envelopes = Envelopes(JsonTelemetryPosts());
  ASSERT_EQ(Ids(envelopes), (std::vector<std::string>{"70.2", "70.3", "70.4"})) << EngineLog();
  const std::string installation_session = envelopes["70.3"]["mervik"]["session_id"].asString();
  EXPECT_TRUE(std::regex_match(installation_session, session)) << installation_session;
  for (const char* start : {"70.2", "70.3"}) {
    EXPECT_EQ(envelopes[start]["mervik"].getMemberNames(), std::vector<std::string>{"session_id"}) << start;
    EXPECT_EQ(envelopes[start]["mervik"]["session_id"].asString(), installation_session) << start;
  }
  const Json::Value installed = envelopes["70.4"]["mervik"];
  EXPECT_EQ(installed["session_id"].asString(), installation_session);
  for (const char* counter : {"bytes", "tspan", "bytes_ok", "tspan_ok"}) {
    EXPECT_TRUE(installed[counter].isIntegral()) << counter;
  }
  EXPECT_EQ(installed["bytes"].asUInt64(), 0u) << "the container holds all of version 1";
  EXPECT_FALSE(installed.isMember("last_errorneous_url"));
  EXPECT_EQ(installed["part_program_2_str"].asString(), "25.3.2000");
  EXPECT_EQ(installed["part_setup_1_str"].asString(), "invalid") << "nothing was installed before";
  EXPECT_EQ(installed["part_vps_1_str"].asString(), "invalid");
  EXPECT_EQ(installed["status"].asUInt(), 0u);
  for (const auto& [id, envelope] : envelopes) {
    SCOPED_TRACE(id);
    expect_envelope(envelope, "25.3.2000");
  }
  LinkSetupPrograms();
  Requests();

  // 2. The update downloads version 2 and reports the version that was in place.
  ASSERT_EQ(Run(L"/instop:update_program", true), 0u) << EngineLog();
  envelopes = Envelopes(JsonTelemetryPosts());
  ASSERT_EQ(Ids(envelopes), (std::vector<std::string>{"70.50", "70.51"})) << EngineLog();
  const std::string update_session = envelopes["70.50"]["mervik"]["session_id"].asString();
  EXPECT_TRUE(std::regex_match(update_session, session)) << update_session;
  EXPECT_NE(update_session, installation_session) << "each run is a session of its own";
  const Json::Value updated = envelopes["70.51"]["mervik"];
  EXPECT_EQ(updated["session_id"].asString(), update_session);
  EXPECT_GT(updated["bytes"].asUInt64(), 0u) << "the descriptions and the diff";
  EXPECT_GT(updated["bytes_ok"].asUInt64(), 0u);
  EXPECT_EQ(updated["part_setup_1_str"].asString(), installed["part_setup_2_str"].asString());
  EXPECT_EQ(updated["status"].asUInt(), 0u);
  for (const auto& [id, envelope] : envelopes) {
    SCOPED_TRACE(id);
    expect_envelope(envelope, "25.3.2000");
  }
  ASSERT_TRUE(Restart());

  // 3. The repair and 4. the change, of version 2.
  ASSERT_TRUE(files::delete_file(product_places().program + L"\\license.txt", 1));
  ASSERT_EQ(Run(L"/instop:repair /wait", true), 0u) << EngineLog();
  envelopes = Envelopes(JsonTelemetryPosts());
  EXPECT_EQ(Ids(envelopes), (std::vector<std::string>{"70.20", "70.21"})) << EngineLog();
  for (const auto& [id, envelope] : envelopes) {
    SCOPED_TRACE(id);
    expect_envelope(envelope, "25.3.2001");
  }
  EXPECT_EQ(envelopes["70.21"]["mervik"]["part_program_2_str"].asString(), "25.3.2001");
  EXPECT_EQ(envelopes["70.21"]["mervik"]["status"].asUInt(), 0u);

  ChooseGroups("qis_opt_a=0\r\nqis_opt_b=1\r\n");
  ASSERT_EQ(Run(L"/instop:change", true), 0u) << EngineLog();
  envelopes = Envelopes(JsonTelemetryPosts());
  EXPECT_EQ(Ids(envelopes), (std::vector<std::string>{"70.30", "70.31"})) << EngineLog();
  for (const auto& [id, envelope] : envelopes) {
    SCOPED_TRACE(id);
    expect_envelope(envelope, "25.3.2001");
  }
  EXPECT_EQ(envelopes["70.31"]["mervik"]["status"].asUInt(), 0u);
}

}  // namespace
}  // namespace plx::e2e
