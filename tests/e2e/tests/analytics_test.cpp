// The installation's web analytics and telemetry over the real programs: the machine names "ga4.dorad.test"
// and "analytics.dorad.test" for the update server, which collects "/mp/collect", "/collect" and the
// telemetry collector's "/receive3"; the release's config.def holds the test properties. A silent
// installation posts its one measurement-protocol event, decoded here from the body the server printed, and
// its run's telemetry record.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "framework/strings/hex.h"
#include "messages/events/installation_events.pb.h"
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

// A posted body from its hexadecimal form, without its gzip layer.
std::string PlainBody(const std::string& hex) {
  plx::testing::net::http_request request;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    request.body.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
  }
  if (request.body.rfind("\x1f\x8b", 0) == 0) request.headers.emplace_back("Content-Encoding", "gzip");
  return plx::testing::net::telemetry_collector::plain_body(request);
}

TEST_F(Road, ASilentInstallationWithAPshSendsItsTelemetryRecordWithTheInstallationsIdentity) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(Run(std::wstring(kSilentSfx) + L" /psh:abc;xyz", false), 0u) << EngineLog();

  std::vector<tolbin_data::proto::Record> records;
  for (const auto& [request, body] : TelemetryPosts()) {
    if (request != "POST /receive3") continue;
    tolbin_data::proto::Envelope envelope;
    ASSERT_TRUE(envelope.ParseFromString(PlainBody(body))) << request;
    for (const auto& record : envelope.record()) records.push_back(record);
  }
  // The record of product 1 with the psh event, whose blob is the command line's text.
  const auto psh = std::find_if(records.begin(), records.end(), [](const tolbin_data::proto::Record& record) {
    return std::any_of(record.event().begin(), record.event().end(), [](const tolbin_data::proto::Event& e) {
      return std::vector<int>(e.type().begin(), e.type().end()) == std::vector<int>{1, 35, 26, 1};
    });
  });
  ASSERT_NE(psh, records.end()) << records.size() << " record(s)\n" << EngineLog();
  EXPECT_EQ(psh->product().code(), 1);
  EXPECT_EQ(psh->product().version(), "25.3.2000") << "the version being installed";
  for (const auto& e : psh->event()) {
    if (std::vector<int>(e.type().begin(), e.type().end()) != std::vector<int>{1, 35, 26, 1}) continue;
    vavovorav::events::installation_events::proto::PshData data;
    ASSERT_TRUE(data.ParseFromString(e.blob()));
    EXPECT_EQ(data.psh(), "abc;xyz");
  }
  std::uint8_t fingerprint[32] = {};
  ASSERT_EQ(utils::ComputeMidex(1, nullptr, fingerprint, nullptr), 0u);
  EXPECT_EQ(Upper(psh->identity().hwid()), Upper(strings::BytesToHex(fingerprint, sizeof(fingerprint), false, "")));
  EXPECT_FALSE(psh->identity().guid().empty());

  // The result page's view and the installation event went to the analytics host.
  const auto hits = WebAnalyticsHits();
  EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [](const auto& hit) {
    return hit.second.find("outro-ok") != std::string::npos;
  })) << hits.size() << " hit(s)";
}

}  // namespace
}  // namespace plx::e2e
