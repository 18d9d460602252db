// The installation's web analytics and telemetry over the real programs: the machine names "ga4.dorad.test"
// and "analytics.dorad.test" for the update server, which collects "/mp/collect", "/collect" and the
// telemetry collector's "/receive3"; the release's config.def holds the test properties. A silent
// installation posts its one measurement-protocol event, decoded here from the body the server printed, and
// its run's telemetry record, with the page ids that the stand-in of the engine-support program answers.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "framework/strings/hex.h"
#include "messages/events/installation_events.pb.h"
#include "messages/events/offers.pb.h"
#include "platform/base/wide.h"
#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "system/hardware/midex.h"
#include "tests/e2e/road_fixture.h"
#include "tests/support/network/telemetry_collector.h"

namespace plx::e2e {
namespace {

TEST_F(Road, ASilentInstallationPostsItsUserInstallEventOnce) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(Install(), 0u) << EngineLog();
  EXPECT_EQ(Differences("install"), "");

  const auto posts = AnalyticsPosts();
  ASSERT_EQ(posts.size(), 1u) << EngineLog();
  EXPECT_EQ(posts[0].first, "POST /mp/collect?api_secret=test_primary_secret_01&measurement_id=G-TESTPRIM01");
  Json::Value document;
  Json::CharReaderBuilder reader;
  std::string errors;
  std::istringstream in(posts[0].second);
  ASSERT_TRUE(Json::parseFromStream(reader, in, &document, &errors)) << errors << posts[0].second;
  ASSERT_EQ(document["events"].size(), 1u) << posts[0].second;
  const Json::Value& event = document["events"][0];
  EXPECT_EQ(event["name"], "user_install_products");

  std::uint8_t fingerprint[32] = {};
  ASSERT_EQ(utils::ComputeMidex(1, nullptr, fingerprint, nullptr), 0u);
  const std::string machine_id = strings::BytesToHex(fingerprint, sizeof(fingerprint), false, "");
  EXPECT_EQ(event["params"]["client_mdx"], machine_id);
  EXPECT_EQ(document["client_id"], machine_id);
  // Version 1 of the release: 25.3.2000 of edition 1.
  EXPECT_EQ(event["params"]["product_sku"], "Dorad Free Antivirus 25.3.2000");

  const std::string log = EngineLog();
  EXPECT_EQ(log.find("user_install_products' recorded"), std::string::npos);
  EXPECT_EQ(log.find("test_primary_secret_01"), std::string::npos);
  EXPECT_NE(log.find("Ga4:  event to 'https://ga4.dorad.test/mp/collect?api_secret=&measurement_id=G-TESTPRIM01' "
                     "was successfully sent."),
            std::string::npos)
      << log;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The events of a record with the type `type`.
std::vector<tolbin_data::proto::Event> EventsOfType(const tolbin_data::proto::Record& record,
                                                    const std::vector<int>& type) {
  std::vector<tolbin_data::proto::Event> found;
  for (const auto& e : record.event()) {
    if (std::vector<int>(e.type().begin(), e.type().end()) == type) found.push_back(e);
  }
  return found;
}

// The run's "\Logs\event_manager.log" of the persistent data folder, without its byte-order mark and with its
// entries' continuation lines unindented.
std::string EventManagerLog(const plx::testing::temp_machine& machine) {
  std::ifstream in(machine.host_c("ProgramData/Dorad Software/Persistent Data/Dorad/Logs/event_manager.log"),
                   std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::string out;
  bool line_start = false;
  for (const char c : text) {
    if (c == '\r') continue;
    if (line_start && (c == ' ' || c == '\t')) continue;
    line_start = c == '\n';
    out.push_back(c);
  }
  return out;
}

TEST_F(Road, ASilentInstallationWithAPshAndPageIdsSendsOneRecordWithTheInstallationsIdentityAndDumpsItsEvents) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  // The page ids are the engine-support program's answers; the landing-page id is not ASCII.
  PlaceEngineSupportProgram(
      {"get_latest_landingpageid_cookie=LP-31\xC3\xA9", "get_latest_pagedownloadid_cookie=DL-2718"});
  // The product's debug-logging switch, in the configuration that the settings of a self-extracting start
  // read (the container's config.def): the analytics modules' file takes their debug entries.
  std::ofstream(machine().host_c("Sfx/config.def"), std::ios::binary | std::ios::app)
      << "[settings.Common]\r\nDebugLogging=1\r\n";
  ASSERT_EQ(Run(std::wstring(kSilentSfx) + L" /psh:abc;xyz", false), 0u) << EngineLog();
  EXPECT_EQ(EngineSupportRuns().size(), 1u);

  std::vector<tolbin_data::proto::Record> records;
  for (const auto& [request, body] : TelemetryPosts()) {
    if (request != "POST /receive3") continue;
    tolbin_data::proto::Envelope envelope;
    ASSERT_TRUE(envelope.ParseFromString(plx::testing::net::telemetry_collector::plain_hex_body(body))) << request;
    for (const auto& record : envelope.record()) records.push_back(record);
  }
  // The record of product 1 with the psh event, whose blob is the command line's text, and the page-id
  // event beside it.
  const auto record = std::find_if(records.begin(), records.end(), [](const tolbin_data::proto::Record& r) {
    return !EventsOfType(r, {1, 35, 26, 1}).empty();
  });
  ASSERT_NE(record, records.end()) << records.size() << " record(s)\n" << EngineLog();
  // The collector acknowledges the record, so it is sent once and no other record carries the two events.
  for (const auto& other : records) {
    if (&other == &*record) continue;
    EXPECT_TRUE(EventsOfType(other, {1, 35, 26, 1}).empty() && EventsOfType(other, {1, 36, 27, 1}).empty());
  }
  EXPECT_EQ(record->product().code(), 1);
  EXPECT_EQ(record->product().version(), "25.3.2000") << "the version being installed";
  const auto psh = EventsOfType(*record, {1, 35, 26, 1});
  ASSERT_EQ(psh.size(), 1u);
  vavovorav::events::installation_events::proto::PshData psh_data;
  ASSERT_TRUE(psh_data.ParseFromString(psh[0].blob()));
  EXPECT_EQ(psh_data.psh(), "abc;xyz");
  const auto page_ids = EventsOfType(*record, {1, 36, 27, 1});
  ASSERT_EQ(page_ids.size(), 1u) << EngineLog();
  vavovorav::events::proto::Pgdwlid page_data;
  ASSERT_TRUE(page_data.ParseFromString(page_ids[0].blob()));
  EXPECT_EQ(page_data.pgdwlid(), "DL-2718");
  EXPECT_EQ(page_data.pglpid(), "LP-31\xC3\xA9");

  std::uint8_t fingerprint[32] = {};
  ASSERT_EQ(utils::ComputeMidex(1, nullptr, fingerprint, nullptr), 0u);
  EXPECT_EQ(Upper(record->identity().hwid()), Upper(strings::BytesToHex(fingerprint, sizeof(fingerprint), false, "")));
  // The installation's own GUID, as its setup state records it.
  const std::string guid = platform::to_utf8(SetupIniValue(L"Common", L"GUID"));
  ASSERT_FALSE(guid.empty());
  EXPECT_EQ(record->identity().guid(), guid);

  // The result page's view and the installation event went to the analytics host.
  const auto hits = WebAnalyticsHits();
  EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [](const auto& hit) {
    return hit.second.find("outro-ok") != std::string::npos;
  })) << hits.size() << " hit(s)";

  // The manager's debug dumps of the two events, each with the data block that the record carries.
  const std::string log = EventManagerLog(machine());
  struct Dump {
    const char* event;
    const char* schema;
    std::string blob;
  };
  for (const Dump& expected : {Dump{"1.26.1", "35", psh[0].blob()}, Dump{"1.27.1", "36", page_ids[0].blob()}}) {
    const std::size_t dump = log.find(std::string("Event: ") + expected.event + "\n");
    ASSERT_NE(dump, std::string::npos) << expected.event << "\n" << log;
    const std::size_t next = log.find("\n[", dump);
    const std::string entry = log.substr(dump, next == std::string::npos ? std::string::npos : next + 1 - dump);
    EXPECT_NE(entry.find(std::string("Blob: schema=") + expected.schema +
                         ", version=1, size=" + std::to_string(expected.blob.size()) + "\n"),
              std::string::npos)
        << entry;
  }
}

}  // namespace
}  // namespace plx::e2e
