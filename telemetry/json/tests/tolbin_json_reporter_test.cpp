// The JSON telemetry reporter through a derived test reporter against the strict collector on
// "collector.dorad.test", one process per case: the envelope over the payload, the texts cut at whole UTF-8
// characters, the request, and the attempts for a server error, a refusal and a missing identity.
#include "telemetry/json/tolbin_json_reporter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "telemetry/client/module/tests/support/client_fixture.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using plx::tolbin::JsonEventId;
namespace tn = plx::testing::net;

constexpr const char* kPath = "/v4/receive/json/70";

class TestReporter final : public plx::tolbin::tolbin_json_reporter {
 public:
  TestReporter() : tolbin_json_reporter(1) {}
  bool GetIdentity(std::wstring& hwid, std::wstring& guid) override {
    if (!has_identity) return false;
    hwid = this->hwid;
    guid = L"GUID-1";
    return true;
  }
  bool GetProduct(int& edition, std::uint32_t& version, std::uint32_t& language) override {
    edition = 12;
    version = (26u << 24) | (1u << 16) | 2834u;
    language = 1031;
    return true;
  }
  bool has_identity = true;
  std::wstring hwid = L"HW-1";
};

tn::answer Status(int status, std::string body = {}) {
  tn::answer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

class JsonReporter : public plx::tolbin_client::testing::client_test {
 protected:
  double scale() const override { return 1000; }
  Json::Value Posted(std::size_t index = 0) const {
    const auto posts = collector.posts(kPath);
    Json::Value document;
    Json::Reader().parse(posts.at(index).body, document);
    return document;
  }
};

TEST_F(JsonReporter, TheEnvelopeReplacesItsMembersKeepsTheRestAndIsPostedOnOneLine) {
  collector.expect_posts(kPath, {Status(200)});
  Json::Value payload(Json::objectValue);
  payload["event"] = "theirs";
  payload["product"] = "theirs";
  payload["kept"] = 5;
  {
    TestReporter reporter;
    // 299 bytes, then a three-byte character that straddles byte 300.
    reporter.hwid = std::wstring(299, L'a') + L"\u20AC" + L"tail";
    reporter.SendEvent(JsonEventId{70, 3}, payload);
    EXPECT_TRUE(payload.isNull()) << "the payload is taken over";
  }
  const auto posts = collector.posts(kPath);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].header("Content-Type"), "application/json");
  EXPECT_EQ(posts[0].body.find('\n'), std::string::npos);
  const Json::Value envelope = Posted()["record"][0];
  EXPECT_EQ(envelope["kept"].asInt(), 5);
  EXPECT_EQ(envelope["event"]["type"].asInt(), 70);
  EXPECT_EQ(envelope["event"]["subtype"].asInt(), 3);
  EXPECT_GT(envelope["event"]["time"].asInt64(), 1600000000000LL);
  EXPECT_EQ(envelope["identity"]["hwid"].asString(), std::string(299, 'a'));
  EXPECT_EQ(envelope["identity"]["guid"].asString(), "GUID-1");
  EXPECT_EQ(envelope["platform"]["os"].asInt(), 1);
  EXPECT_TRUE(envelope["installation"].isObject());
  EXPECT_EQ(envelope["installation"].size(), 0u);
  EXPECT_EQ(envelope["product"]["id"].asInt(), 1);
  EXPECT_EQ(envelope["product"]["version_app"].asString(), "26.1.2834");
  EXPECT_EQ(envelope["product"]["build"].asUInt(), 2834u);
  EXPECT_EQ(envelope["product"]["edition"].asInt(), 12);
  EXPECT_EQ(envelope["product"]["lang"].asString(), "de-DE");
}

TEST(CutUtf8, CutsAfterTheLastWholeCharacter) {
  EXPECT_EQ(plx::tolbin::CutUtf8(std::string(400, 'a'), 300), std::string(300, 'a'));
  EXPECT_EQ(plx::tolbin::CutUtf8(std::string(298, 'a') + "\xE2\x82\xAC", 300), std::string(298, 'a'));
  EXPECT_EQ(plx::tolbin::CutUtf8(std::string(297, 'a') + "\xE2\x82\xAC" + "b", 300),
            std::string(297, 'a') + "\xE2\x82\xAC");
  EXPECT_EQ(plx::tolbin::CutUtf8("short", 300), "short");
}

TEST_F(JsonReporter, AServerErrorIsAskedFiveTimesARefusalOnce) {
  collector.expect_posts(kPath, {Status(503), Status(503), Status(503), Status(503), Status(503), Status(400, "no")});
  {
    TestReporter reporter;
    reporter.SendEvent(JsonEventId{70, 4});
    // Destroying the reporter ends the attempts after the next failure: it waits for all five here.
    while (collector.posts(kPath).size() < 5) std::this_thread::yield();
  }
  EXPECT_EQ(collector.posts(kPath).size(), 5u);
  {
    // The refusal counts as delivered: no second attempt, whether or not the reporter is being destroyed.
    TestReporter reporter;
    reporter.SendEvent(JsonEventId{70, 5});
  }
  EXPECT_EQ(collector.posts(kPath).size(), 6u);
}

TEST_F(JsonReporter, WithoutAnIdentityNothingIsSent) {
  TestReporter reporter;
  reporter.has_identity = false;
  reporter.SendEvent(JsonEventId{70, 3});
  EXPECT_TRUE(collector.posts(kPath).empty());
}

}  // namespace
