// The installer's JSON telemetry reporter over a local storage, against the test's JSON collector: the
// identity, installation id, edition, language and the version by installation kind and phase come from the
// storage; its stage flag picks the stage collector; without a storage nothing is posted.
#include "telemetry/installer/tolbin_json_reporter_ex.h"

#include <gtest/gtest.h>

#include <string>

#include "base/log/tests/recording_logger.h"
#include "offers/local_storage.h"
#include "telemetry/json/tests/support/json_collector.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/network_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::tolbin::JsonEventId;
using plx::tolbin::tolbin_json_reporter_ex;

constexpr std::uint32_t kCurrent = (25u << 24) | (3u << 16) | 2000u;
constexpr std::uint32_t kLatest = (26u << 24) | (1u << 16) | 2834u;

class JsonReporterEx : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = machine_test::profile();
    collector_.AddTo(p);
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    plx::tolbin::testing::JsonCollector::Install(machine());
    storage_.machine_id = L"0A1B";
    storage_.installation_guid = L"guid-7";
    storage_.cookie = L"cookie-3";
    storage_.edition = 12;
    storage_.language = 1031;
    storage_.current_program_version = kCurrent;
    storage_.latest_program_version = kLatest;
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(collector_.server);
    machine_test::TearDown();
  }
  // Sends one event through a reporter over `storage` (which it reads once made) and returns its post; the
  // reporter's end waits for its sends.
  plx::tolbin::testing::JsonPost SendOne(LocalStorage* storage, JsonEventId id = {70, 3}) {
    const std::size_t before = collector_.server.requests().size();
    {
      tolbin_json_reporter_ex reporter(600, storage);
      reporter.SendEvent(id);
    }
    const auto posts = collector_.Posts();
    EXPECT_EQ(posts.size(), before + 1);
    return posts.empty() ? plx::tolbin::testing::JsonPost{} : posts.back();
  }

  plx::tolbin::testing::JsonCollector collector_;
  LocalStorage storage_;
};

TEST_F(JsonReporterEx, TheEnvelopeCarriesTheStoragesIdentityInstallationAndProduct) {
  const auto post = SendOne(&storage_, {70, 4});
  EXPECT_EQ(post.path, "/v4/receive/json/70");
  EXPECT_EQ(post.host, "collector.dorad.test");
  const Json::Value& envelope = post.envelope;
  EXPECT_EQ(envelope["event"]["type"].asInt(), 70);
  EXPECT_EQ(envelope["event"]["subtype"].asInt(), 4);
  EXPECT_EQ(envelope["identity"]["hwid"].asString(), "0A1B");
  EXPECT_EQ(envelope["identity"]["guid"].asString(), "guid-7");
  EXPECT_EQ(envelope["installation"]["aiid"].asString(), "cookie-3");
  EXPECT_EQ(envelope["product"]["id"].asInt(), 600);
  EXPECT_EQ(envelope["product"]["edition"].asInt(), 12);
  EXPECT_EQ(envelope["product"]["lang"].asString(), "de-DE");
}

// An installation reports what it installs until its delayed finishing; every other kind what is in place.
TEST_F(JsonReporterEx, TheVersionIsTheLatestOnlyBeforeTheFinishingOfAnInstallation) {
  struct Row {
    std::int32_t kind, phase;
    const char* version;
    unsigned build;
  };
  const Row rows[] = {
      {1, 0, "26.1.2834", 2834}, {1, 1, "26.1.2834", 2834}, {1, 2, "25.3.2000", 2000}, {1, 3, "25.3.2000", 2000},
      {2, 0, "25.3.2000", 2000}, {3, 0, "25.3.2000", 2000}, {4, 1, "25.3.2000", 2000}, {5, 0, "25.3.2000", 2000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.kind) + "/" + std::to_string(row.phase));
    storage_.install_type = row.kind;
    storage_.delayed_phase = row.phase;
    const Json::Value product = SendOne(&storage_).envelope["product"];
    EXPECT_EQ(product["version_app"].asString(), row.version);
    EXPECT_EQ(product["build"].asUInt(), row.build);
  }
}

TEST_F(JsonReporterEx, AnUnknownVersionLeavesItsMembersOutAndAnEmptyCookieIsStillTheInstallationId) {
  storage_.install_type = 2;
  storage_.current_program_version = 0xFFFFFFFF;
  storage_.cookie.clear();
  const Json::Value envelope = SendOne(&storage_).envelope;
  EXPECT_FALSE(envelope["product"].isMember("version_app"));
  EXPECT_FALSE(envelope["product"].isMember("build"));
  ASSERT_TRUE(envelope["installation"].isMember("aiid"));
  EXPECT_EQ(envelope["installation"]["aiid"], Json::Value(""));
}

TEST_F(JsonReporterEx, TheStageFlagSendsEveryEventToTheStageCollector) {
  storage_.stage = true;
  {
    tolbin_json_reporter_ex reporter(1, &storage_);
    reporter.SendEvent(JsonEventId{70, 3});
    reporter.SendEvent(JsonEventId{67, 1});
  }
  const auto posts = collector_.Posts();
  ASSERT_EQ(posts.size(), 2u);
  for (const auto& post : posts) EXPECT_EQ(post.host, "collector-stage.dorad.test") << post.path;
  storage_.stage = false;
  EXPECT_EQ(SendOne(&storage_).host, "collector.dorad.test");
}

TEST_F(JsonReporterEx, WithoutAStorageTheIdentityIsMissingAndNothingIsPosted) {
  plx::log::testing::calls().clear();
  {
    tolbin_json_reporter_ex reporter(1, nullptr);
    reporter.SendEvent(JsonEventId{70, 3});
  }
  EXPECT_TRUE(collector_.server.requests().empty());
  int lines = 0;
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    if (call.text == "The identity is not present." && call.level == plx::log::level::error) ++lines;
  }
  EXPECT_EQ(lines, 1);
}

}  // namespace
