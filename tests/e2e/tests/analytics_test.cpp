// The installation's web analytics over the real programs: the machine names "ga4.dorad.test" for the update
// server, which collects "/mp/collect"; the release's config.def holds the test properties. A silent
// installation posts its one measurement-protocol event, decoded here from the body the server printed.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "framework/strings/hex.h"
#include "system/hardware/midex.h"
#include "tests/e2e/road_fixture.h"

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

}  // namespace
}  // namespace plx::e2e
