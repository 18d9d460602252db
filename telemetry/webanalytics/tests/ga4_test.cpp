// The measurement-protocol sender against a strict HTTPS server standing for "ga4.dorad.test" (the hosts
// file's 192.0.2.90, which the machine's address map sends to the server): the request and its document as
// the server decoded them, the property by brand group and debug mode, the attempts and their pauses on the
// machine clock, and what the log holds.
#include "telemetry/webanalytics/ga4.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "script/tests/local_settings.h"
#include "telemetry/webanalytics/tests/support/ga4_service.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/network_fixture.h"

// Lets a Ga4 sender post to a local HTTPS server and then compares what the server received with
// what the recording logger kept. The fixture starts the machine, writes the hosts file and
// config.def into it and empties the log before each test. Answers are queued per property before
// the sender is made, because the server matches a request by its full target. Each sender lives
// in a block of its own, and the checks after the block count on its sending being over by then.
// Requests and log lines pile up within a test, so the tests index them or compare counts.
PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace tn = plx::testing::net;
using namespace plx::webanalytics::testing;
using plx::log::testing::calls_snapshot;

// Expected as client_mdx in the posted events, and as client_id where neither the tracking
// parameter nor the caller gives one.
constexpr char kMachineId[] = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
// TearDown searches the log for the secrets of this list, so a property added to the configuration
// has to be added here to be covered.
const Property kProperties[] = {kPrimary, kPrimaryDebug, kSecondary, kSecondaryDebug};

tn::answer Status(int status) {
  tn::answer a;
  a.status = status;
  return a;
}

// FILETIME counts steps of 100 ns from 1601; the subtracted constant is the distance to 1970 in
// those steps. A count of 116444736010000000 leaves 10000000, which is second 1. The division
// drops the fraction, in keeping with the whole seconds that the sender's timestamps are checked
// for.
std::int64_t NowSeconds() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::int64_t ticks = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return (ticks - 116444736000000000) / 10000000;
}

class Ga4Sending : public plx::testing::machine_test {
 protected:
  static void SetUpTestSuite() {
    // Static, so that the object passed on stays valid after this function returns, for all tests
    // of the suite.
    static plx::settings::Config config;
    plx::repository::testing::UseLocalSettings(config, L"C:\\Data", L"C:\\Defs");
  }

  // The service is a member, so its server already has a port when the address map is filled in.
  // An empty Endpoint() maps the address to that port; a derived fixture changes the route by
  // overriding that one method.
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.time_scale = 100;
    service.AddTo(p, Endpoint());
    return p;
  }
  // Override to send the service's address elsewhere.
  virtual std::string Endpoint() const { return {}; }

  // The machine comes first, since the root file, the hosts file and config.def are written into
  // it. The threshold is lowered to debug so that the search for secrets in TearDown sees those
  // lines too. The recorded calls are emptied last, under their lock, so that nothing logged
  // during the setup is counted by a test.
  void SetUp() override {
    machine_test::SetUp();
    Ga4Service::Install(machine().root());
    UseConfig(Ga4Config());
    plx::log::testing::process_logger()->threshold = plx::log::level::debug;
    const std::lock_guard<std::mutex> guard(plx::log::testing::calls_lock());
    plx::log::testing::calls().clear();
  }
  void TearDown() override {
    // No line of any level holds a secret.
    for (const auto& call : calls_snapshot()) {
      for (const Property& property : kProperties) {
        EXPECT_EQ(call.text.find(property.secret), std::string::npos) << call.text;
      }
    }
    plx::testing::expect_server_satisfied(server);
    machine_test::TearDown();
  }

  // Replaces the whole file and then drops the cached properties; without that step a sender made
  // later in the same test could still get the values of the previous text.
  static void UseConfig(const std::string& text) {
    plx::files::create_directories(L"C:\\Defs");
    plx::files::set_file_content(L"C:\\Defs\\config.def", text.data(), text.size(), plx::files::content_create_always);
    plx::settings::AcquireSettingsModule()->InvalidatePropertyCache();
  }
  // Takes lines of exactly this level, not of higher ones, in the order they were recorded. The
  // result can be empty, so a caller that uses back() needs at least one match.
  static std::vector<std::string> Lines(int level, const std::string& start) {
    std::vector<std::string> lines;
    for (const auto& call : calls_snapshot()) {
      if (call.level == level && call.text.compare(0, start.size(), start) == 0) lines.push_back(call.text);
    }
    return lines;
  }
  // A request's body, parsed.
  Json::Value Document(std::size_t index = 0) {
    const auto requests = server.requests();
    EXPECT_GT(requests.size(), index);
    // EXPECT_GT records the failure but does not leave the function, and ASSERT macros cannot be
    // used where a value is returned. This return keeps the index below within the list and hands
    // back a null document.
    if (requests.size() <= index) return {};
    const std::string& body = requests[index].body;
    EXPECT_EQ(body.find('\n'), std::string::npos) << body;
    Json::Value document;
    Json::CharReaderBuilder reader;
    std::string errors;
    std::istringstream in(body);
    EXPECT_TRUE(Json::parseFromStream(reader, in, &document, &errors)) << errors;
    // Written again compactly, members in ascending key order, it is the very body.
    Json::StreamWriterBuilder writer;
    // With an empty indentation the writer puts no blanks or line breaks between tokens, and
    // JsonCpp keeps object members sorted by key. The comparison therefore fails on a stray blank
    // as well as on a member out of order.
    writer["commentStyle"] = "None";
    writer["indentation"] = "";
    EXPECT_EQ(Json::writeString(writer, document), body);
    return document;
  }

  Ga4Service service;
  // Refers into the service, which has to stay declared before it so that it is built first.
  tn::update_server& server = service.server;
};

TEST_F(Ga4Sending, TheEventIsPostedAsOneCompactDocumentOfTheMachine) {
  struct Row {
    const char* name;
    std::int32_t brand;
    bool debug;
    std::wstring tracking;
    std::wstring cookie;
    Property property;
    Json::Value client_id;  // of the document; null: the machine id
    Json::Value params;     // besides client_mdx
  };
  auto params = [](std::initializer_list<std::pair<const char*, Json::Value>> members) {
    Json::Value value(Json::objectValue);
    for (const auto& [key, member] : members) value[key] = member;
    return value;
  };
  // The brand picks the group and with it the page address: 1 and 20 are primary, 15 and 16
  // secondary. Without a cookie the SKU is the product name and version; a dlid_ piece replaces it
  // even when nothing follows, hence the empty SKU of the last row. In the attributed row the
  // client id 12 appears twice, as the document's client_id and as client_cid.
  const Row rows[] = {
      {"plain", 1, false, L"", L"", kPrimary, Json::Value(),
       params({{"page_url", "https://www.dorad.test/installation-complete"},
               {"product_sku", "Dorad Free Antivirus 24.3.115"}})},
      {"attributed", 16, false, L"clid_12-seid_2-senu_3", L"a_b_c_d_e_f:dlid_X", kSecondary, "12",
       params({{"page_url", "https://xal.dorad.test/installation-complete"},
               {"product_sku", "X"},
               {"screen_src_cookie", "c_e"},
               {"client_cid", "12"},
               {"session_id", 2},
               {"session_number", 3}})},
      {"secondary debug", 15, true, L"", L"", kSecondaryDebug, Json::Value(),
       params({{"page_url", "https://xal.dorad.test/installation-complete"},
               {"product_sku", "Xal Free Antivirus 24.3.115"}})},
      {"primary debug", 20, true, L"", L"dlid_", kPrimaryDebug, Json::Value(),
       params({{"page_url", "https://www.dorad.test/installation-complete"}, {"product_sku", ""}})},
  };
  // Queued for all rows at once; that works because the four rows use four different targets.
  for (const Row& row : rows) service.Expect(row.property, {Status(200)});
  const std::int64_t before = NowSeconds();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The count before sending is the index of the request to come, and the assertion after the
    // block makes sure that exactly one was added.
    const std::size_t index = server.requests().size();
    {
      Ga4 sender(row.brand, "24.3.115", row.debug, kMachineId, row.tracking, row.cookie);
      sender.SendEvent(L"user_install_products");
    }
    const std::int64_t after = NowSeconds();
    ASSERT_EQ(server.requests().size(), index + 1);
    EXPECT_EQ(server.requests()[index].target, Ga4Target(row.property));
    const Json::Value document = Document(index);
    EXPECT_EQ(document.getMemberNames(),
              (std::vector<std::string>{"client_id", "events", "non_personalized_ads", "timestamp_micros"}));
    EXPECT_EQ(document["client_id"], row.client_id.isNull() ? Json::Value(kMachineId) : row.client_id);
    EXPECT_EQ(document["non_personalized_ads"], Json::Value(false));
    ASSERT_TRUE(document["timestamp_micros"].isInt64());
    const std::int64_t micros = document["timestamp_micros"].asInt64();
    EXPECT_EQ(micros % 1000000, 0);
    // Both bounds are whole seconds, as is the timestamp, so an event sent within the second of
    // the start still passes.
    EXPECT_GE(micros / 1000000, before);
    EXPECT_LE(micros / 1000000, after);
    ASSERT_EQ(document["events"].size(), 1u);
    EXPECT_EQ(document["events"][0]["name"], "user_install_products");
    Json::Value expected = row.params;
    // The machine id is expected here even in the row whose client_id comes from the tracking
    // parameter.
    expected["client_mdx"] = kMachineId;
    EXPECT_EQ(document["events"][0]["params"], expected) << document.toStyledString();
    // The success line names the URL without the secret's value.
    EXPECT_EQ(Lines(plx::log::level::info, "Ga4:  event to").back(),
              "Ga4:  event to 'https://ga4.dorad.test" + Ga4Target(row.property, "") + "' was successfully sent.");
  }
}

TEST_F(Ga4Sending, AClientIdSetByTheCallerIsSentAndABadSessionNumberOnlyWarns) {
  service.Expect(kPrimary, {Status(200)});
  {
    // 21 characters: taken as it is, not as Base64.
    Ga4 sender(2, "1.2.3", false, kMachineId, L"clid_12-seid_x-senu_3", L"");
    EXPECT_TRUE(sender.HasClientId());
    sender.SendEvent(L"user_install_products");
  }
  // The unreadable seid_x costs only the session id: the event still goes out with client id 12
  // and session number 3, and one warning is logged.
  const Json::Value params = Document()["events"][0]["params"];
  EXPECT_EQ(Document()["client_id"], "12");
  EXPECT_FALSE(params.isMember("session_id"));
  EXPECT_EQ(params["session_number"], 3);
  EXPECT_EQ(Lines(plx::log::level::warning, "Ga4:").size(), 1u);

  service.Expect(kPrimary, {Status(200)});
  {
    Ga4 sender(2, "1.2.3", false, kMachineId, L"", L"");
    EXPECT_FALSE(sender.HasClientId());
    sender.SetClientId("given");
    sender.SendEvent(L"user_install_products");
  }
  // The server keeps both requests of this test, so the second sender's document has index 1. The
  // id given by the caller fills client_cid too, just as one from the tracking parameter does.
  EXPECT_EQ(Document(1)["client_id"], "given");
  EXPECT_EQ(Document(1)["events"][0]["params"]["client_cid"], "given");
}

TEST_F(Ga4Sending, ABrandOutsideTheGroupsOrAPropertyOfTheWrongFormSendsNothing) {
  struct Row {
    std::int32_t brand;
    std::string primary_secret;
  };
  // Brands 4 and -1 fail with a good secret, the others with a bad one. The last secret has the
  // same 22 characters in length as the good one and differs only in its final hyphen, so length
  // alone does not make a secret acceptable.
  const Row rows[] = {{4, kPrimary.secret}, {-1, kPrimary.secret}, {1, ""}, {1, "short"}, {2, "primary_secret_aaaaaa-"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.brand);
    UseConfig(Ga4Config(row.primary_secret));
    {
      Ga4 sender(row.brand, "1.2.3", false, kMachineId, L"", L"");
      sender.SendEvent(L"user_install_products");
    }
    EXPECT_EQ(Lines(plx::log::level::error, "Ga4:").back(),
              "Ga4: not implemented for edition " + std::to_string(row.brand) + "!");
  }
  // One error line for each row and no request at all: the sender gives up before its first
  // attempt, so there are no retries to log.
  EXPECT_EQ(Lines(plx::log::level::error, "Ga4:").size(), std::size(rows));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Ga4Sending, FailedAttemptsArePausedAndRetriedUpToTen) {
  // One property each, so that every row has a target of its own on the one server.
  struct Row {
    const char* name;
    std::int32_t brand;
    bool debug;
    Property property;
    std::vector<tn::answer> answers;
    std::size_t requests;
    std::uint64_t least_pauses_ms;
    const char* error;  // null: the success line
  };
  std::vector<tn::answer> five_failures(5, Status(500));
  five_failures.push_back(Status(200));
  // The nth failure is followed by a pause of 250 ms times n - 1. Three failures give 0 + 250 +
  // 500 = 750; ten give 250 * 45 = 11250, which includes a pause after the last one. Any status
  // from 200 to 299 ends the attempts, while 300 counts as a failure like 404 and 500.
  const Row rows[] = {
      {"five 500 then 200", 1, false, kPrimary, five_failures, 6, 0 + 250 + 500 + 750 + 1000, nullptr},
      {"ten 500", 1, true, kPrimaryDebug, std::vector<tn::answer>(10, Status(500)), 10, 11250, "500"},
      {"299 at once", 16, false, kSecondary, {Status(299)}, 1, 0, nullptr},
      {"404, 300, 503 then 201", 16, true, kSecondaryDebug,
       {Status(404), Status(300), Status(503), Status(201)}, 4, 750, nullptr},
  };
  for (const Row& row : rows) service.Expect(row.property, row.answers, static_cast<int>(row.requests));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string logged = "https://ga4.dorad.test" + Ga4Target(row.property, "");
    // The log runs on from row to row, so errors are compared with the count before this sender.
    // Success lines need no such count, as they are filtered by the row's own address.
    const std::size_t errors = Lines(plx::log::level::error, "Ga4:").size();
    const ULONGLONG started = GetTickCount64();
    {
      Ga4 sender(row.brand, "1.2.3", row.debug, kMachineId, L"", L"");
      sender.SendEvent(L"user_install_products");
    }
    EXPECT_GE(GetTickCount64() - started, row.least_pauses_ms);
    std::vector<std::string> bodies;
    // Requests of earlier rows are still in the list; the target tells them apart. Since the
    // bodies must be equal, a retry carries the timestamp of the first attempt.
    for (const auto& request : server.requests()) {
      if (request.target == Ga4Target(row.property)) bodies.push_back(request.body);
    }
    EXPECT_EQ(bodies.size(), row.requests);
    // Every attempt posts the same body.
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), bodies.front()), static_cast<std::ptrdiff_t>(bodies.size()));
    const auto successes = Lines(plx::log::level::info, "Ga4:  event to '" + logged + "'");
    const auto error_lines = Lines(plx::log::level::error, "Ga4:");
    if (row.error) {
      EXPECT_TRUE(successes.empty());
      ASSERT_EQ(error_lines.size(), errors + 1);
      EXPECT_EQ(error_lines.back(), "Ga4: unable to send to '" + logged + "', code " + row.error);
    } else {
      EXPECT_EQ(successes.size(), 1u);
      EXPECT_EQ(error_lines.size(), errors);
    }
  }
}

// Sends the service's address to a port that refuses connections, so each attempt fails before
// there is any HTTP status.
class Ga4Refused : public Ga4Sending {
 protected:
  std::string Endpoint() const override { return "127.0.0.1:" + std::to_string(tn::update_server::refusing_port()); }
};

TEST_F(Ga4Refused, TenTransportFailuresEndInTheTransportsCode) {
  const ULONGLONG started = GetTickCount64();
  {
    Ga4 sender(1, "1.2.3", false, kMachineId, L"", L"");
    sender.SendEvent(L"user_install_products");
  }
  EXPECT_GE(GetTickCount64() - started, 11250u);
  // Comparing the whole list shows that ten failed attempts log a single error line, with the
  // transport's error code in the place where a status would stand.
  EXPECT_EQ(Lines(plx::log::level::error, "Ga4:"),
            std::vector<std::string>{"Ga4: unable to send to 'https://ga4.dorad.test" + Ga4Target(kPrimary, "") +
                                     "', code 12029"});
}

}  // namespace
