// The statistics sender against real loopback servers: what arrives is read back in its wire form.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/md5.h>

#include "base/files/operations/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/hex.h"
#include "net/download/dld_wrapper.h"
#include "net/http/settings/network_settings.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "system/hardware/midex.h"
#include "telemetry/stats/mervik_stats.h"
#include "tests/support/network_fixture.h"
#include "tools/repo/server_definitions.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::testing::net::answer;
using plx::testing::net::expectation;
using plx::testing::net::http_request;
using plx::testing::net::update_server;

constexpr wchar_t kServersDef[] = L"C:\\Setup\\servers.def";

std::vector<std::string> Lines(const std::string& body) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < body.size()) {
    const std::size_t end = body.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(body.substr(start) + "<no line feed>");
      break;
    }
    lines.push_back(body.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The value of `key` among the body's lines; "<none>" without such a line.
std::string ValueOf(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& line : lines) {
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  }
  return "<none>";
}

// The Base64 of the body's MD5, computed apart from the sender's own code.
std::string ContentMd5(const std::string& body) {
  unsigned char digest[MD5_DIGEST_LENGTH] = {};
  unsigned int size = 0;
  EVP_Digest(body.data(), body.size(), digest, &size, EVP_md5(), nullptr);
  unsigned char text[64] = {};
  const int length = EVP_EncodeBlock(text, digest, static_cast<int>(size));
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

bool Logged(int level, const std::string& text) {
  for (const auto& c : plx::log::testing::calls_snapshot()) {
    if (c.level == level && c.text == text) return true;
  }
  return false;
}

expectation Post(const std::string& path, int times = 1) {
  expectation e;
  e.method = "POST";
  e.path = path;
  e.times = times;
  return e;
}

class StatisticsSending : public plx::testing::network_test {
 protected:
  double scale() const override { return 100; }

  void SetUp() override {
    network_test::SetUp();
    plx::log::testing::calls().clear();
    downloader_ = std::make_shared<plx::downloader::DldWrapper>();
    stats_ = std::make_unique<MervikStats>(downloader_);
    stats_->SetServersDefPath(kServersDef);
  }
  void TearDown() override {
    stats_.reset();
    plx::net::SetNetworkSettings(nullptr);
    network_test::TearDown();
  }

  // servers.def as `repo servers` signs it, one section a line of "CLASS URL" items.
  static void WriteServers(const std::vector<std::string>& servers) {
    std::string spec = "[servers]\ncount=" + std::to_string(servers.size()) + "\n";
    for (std::size_t i = 0; i < servers.size(); ++i) spec += "[server" + std::to_string(i) + "]\n" + servers[i];
    for (const auto& file : plx::repo::build_server_definitions(spec)) {
      if (file.name == L"servers.def") {
        plx::files::set_file_content(kServersDef, file.bytes.data(), file.bytes.size(),
                                     plx::files::content_create_always);
      }
    }
  }
  std::string Classes(const std::string& path_prefix, const update_server& at) const {
    return "stats2 " + at.url(path_prefix + "/stats2") + "\nstats10 " + at.url(path_prefix + "/stats10") + "\n";
  }
  // Destroys the sender, which waits for every report still being sent.
  std::vector<http_request> Sent() {
    stats_.reset();
    return server().requests();
  }

  std::shared_ptr<plx::downloader::DldWrapper> downloader_;
  std::unique_ptr<MervikStats> stats_;
};

TEST_F(StatisticsSending, AReportMergesItsLinesIntoTheIdentityInKeyOrderAndEndsWithTheSendTime) {
  WriteServers({Classes("", server())});
  server().expect(Post("/stats2"), answer{});
  server().expect(Post("/stats10"), answer{});
  StatisticsIdentity identity;
  identity.edition = 1;
  identity.guid = L"{GUID}";
  identity.operation = 2;
  identity.stat_session = L"session";
  identity.cookie = L"cookie";
  stats_->CollectIdentity(identity);
  stats_->SetValue(L"zz", L"two\r\nlines");
  stats_->SetValue(L"\U0001F600", L"astral");  // UTF-16 code units sort it before U+E000..U+FFFF
  stats_->SetValue(L"\uE000", L"private");
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  stats_->ChooseStatsServer({L"a=b=c", L"=x", L"no equals sign", L"statver=2.20", L"Zeta=1", L"a=later=wins"});
  stats_->ChooseEventServer(L"install_intro");
  const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
  const std::vector<http_request> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  const http_request& report = sent[0].target == "/stats2" ? sent[0] : sent[1];
  const http_request& event = sent[0].target == "/stats2" ? sent[1] : sent[0];

  const std::vector<std::string> lines = Lines(report.body);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "=x") << report.body;
  std::vector<std::string> keys;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) keys.push_back(lines[i].substr(0, lines[i].find('=')));
  std::vector<std::string> expected_keys = {"",          "MervikVersion", "Zeta", "a",        "cookie",
                                            "edition",   "guid",          "midex", "operation", "os",
                                            "stat_session", "statver",    "zz",   "\xF0\x9F\x98\x80", "\xEE\x80\x80"};
  if (ValueOf(lines, "MervikVersion") == "<none>") expected_keys.erase(expected_keys.begin() + 1);
  EXPECT_EQ(keys, expected_keys) << report.body;
  EXPECT_EQ(ValueOf(lines, "a"), "later=wins");
  EXPECT_EQ(ValueOf(lines, "statver"), "2.20");
  EXPECT_EQ(ValueOf(lines, "zz"), "two  lines") << "a line break of a value never adds a line";
  EXPECT_EQ(ValueOf(lines, "no equals sign"), "<none>");
  EXPECT_EQ(ValueOf(lines, "os"), "win,10,0,2,19045,0,AMD64");
  std::uint8_t fingerprint[32] = {};
  ASSERT_EQ(plx::utils::ComputeMidex(1, nullptr, fingerprint, nullptr), 0u);
  EXPECT_EQ(ValueOf(lines, "midex"), plx::strings::BytesToHex(fingerprint, sizeof(fingerprint), true, ""));
  const std::string& last = lines.back();
  ASSERT_EQ(last.rfind("statsSendTime=", 0), 0u) << report.body;
  const std::int64_t sent_at = std::stoll(last.substr(14));
  EXPECT_GE(sent_at, before);
  EXPECT_LE(sent_at, after);
  EXPECT_EQ(report.body.back(), '\n');

  for (const http_request* request : {&report, &event}) {
    EXPECT_EQ(request->header("Content-MD5"), ContentMd5(request->body));
    EXPECT_EQ(request->header("Content-Type"), "ixus4/stats");
    EXPECT_FALSE(request->has_header("Expect")) << "no 100-continue";
  }
  const std::vector<std::string> event_lines = Lines(event.body);
  EXPECT_EQ(ValueOf(event_lines, "event"), "install_intro");
  EXPECT_EQ(ValueOf(event_lines, "statver"), "2.30") << "a report's statver stays in its own request";
  EXPECT_EQ(ValueOf(event_lines, "a"), "<none>");
  EXPECT_EQ(ValueOf(event_lines, "stat_session"), "session");
  EXPECT_TRUE(Logged(plx::log::level::info, "Statistics sent successfully."));
}

// Every failed attempt is retried after a growing pause, ten attempts in all, 304 included.
TEST_F(StatisticsSending, AFailingServerGetsTenAttemptsWithGrowingPausesThenTheErrorLine) {
  struct Case {
    int status;
    const char* line;
  };
  const Case cases[] = {
      {404, "Unable to send statistics with error 0x0000A109 (Unable to send statistics with HTTP status code 404!)!"},
      {304, "Unable to send statistics with error 0x00000000 (Unable to send statistics with HTTP status code 304!)!"},
      {503, "Unable to send statistics with error 0x0000A107 (Unable to send statistics with HTTP status code 503!)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    update_server failing;
    WriteServers({Classes("", failing)});
    answer refused;
    refused.status = c.status;
    failing.expect(Post("/stats2", 10), refused);
    plx::log::testing::calls().clear();
    stats_ = std::make_unique<MervikStats>(downloader_);
    stats_->SetServersDefPath(kServersDef);
    const ULONGLONG start = GetTickCount64();
    stats_->ChooseStatsServer({L"k=v"});
    stats_.reset();
    // The pauses after the ten attempts: 0 + 250 + ... + 2250 machine milliseconds.
    EXPECT_GE(GetTickCount64() - start, 11250u);
    EXPECT_EQ(failing.requests().size(), 10u);
    EXPECT_TRUE(Logged(plx::log::level::error, c.line));
    EXPECT_FALSE(Logged(plx::log::level::info, "Statistics sent successfully."));
    plx::testing::expect_server_satisfied(failing);
  }
}

TEST_F(StatisticsSending, DestroyingTheSenderWaitsForAReportStillBeingRetried) {
  WriteServers({Classes("", server())});
  answer failure;
  failure.status = 500;
  server().expect_in_turn(Post("/stats2", 3), {failure, failure, answer{}});
  stats_->ChooseStatsServer({L"k=v"});
  // No waiting for requests here: the destructor itself must have waited for the third attempt.
  EXPECT_EQ(Sent().size(), 3u);
  EXPECT_TRUE(Logged(plx::log::level::info, "Statistics sent successfully."));
}

// Event reports keep the list they loaded and resolved; the statistics report always loads servers.def.
TEST_F(StatisticsSending, EventReportsReuseTheLoadedServersAndTheStatisticsReportReloadsThem) {
  WriteServers({Classes("/first", server())});
  server().expect(Post("/first/stats10", 2), answer{});
  server().expect(Post("/second/stats2"), answer{});
  stats_->ChooseEventServer(L"install_intro");
  WriteServers({Classes("/second", server())});
  stats_->ChooseEventServer(L"install_progress_start");
  stats_->ChooseStatsServer({});
  EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(StatisticsSending, WithoutEventServersOnlyTheEventReportFails) {
  WriteServers({"stats2 " + server().url("/stats2") + "\n"});
  server().expect(Post("/stats2"), answer{});
  try {
    stats_->ChooseEventServer(L"install_intro");
    ADD_FAILURE() << "no stats10 server, yet the event report went";
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), 13);
    EXPECT_STREQ(e.what(), "Unable to choose statistics server - there are no appropriate servers!");
  }
  stats_->ChooseStatsServer({L"k=v"});
  EXPECT_EQ(Sent().size(), 1u);
}

// The body names the machine: an https URL of the class wins over an http one whenever one resolved.
TEST_F(StatisticsSending, AClassWithAnHttpsAndAnHttpUrlAlwaysGetsTheHttpsOne) {
  update_server secure(plx::testing::net::test_certificates().good);
  WriteServers({"stats2 " + server().url("/stats2") + "\n", "stats2 " + secure.url("/stats2") + "\n"});
  constexpr int kReports = 6;
  secure.expect(Post("/stats2", kReports), answer{});
  for (int i = 0; i < kReports; ++i) stats_->ChooseStatsServer({L"n=" + std::to_wstring(i)});
  stats_.reset();
  EXPECT_EQ(secure.requests().size(), static_cast<std::size_t>(kReports));
  plx::testing::expect_server_satisfied(secure);
}

// Both kinds of report, by host names: over https whenever the https URL of the class resolved, wherever
// servers.def lists it; over http only when it did not resolve or there is none. Each row has names of its
// own, since the machine keeps what it resolved; none has two https URLs, of which one is resolved at random.
TEST_F(StatisticsSending, EachReportGoesOverHttpsWheneverAnHttpsUrlOfItsClassResolved) {
  using plx::testing::net::dns_responder;
  update_server secure(plx::testing::net::test_certificates().good);
  enum Host { kHttps, kUnresolvedHttps, kHttp };
  struct Row {
    const char* name;
    std::vector<Host> hosts;  // one server of servers.def each, naming both classes
    bool over_https;
  };
  const Row rows[] = {
      {"https listed first", {kHttps, kHttp}, true},
      {"https listed last", {kHttp, kHttps}, true},
      {"the https URL does not resolve", {kUnresolvedHttps, kHttp}, false},
      {"no https URL", {kHttp}, false},
  };
  // Of each kind a row: the later ones find the names the first resolved known, and an https name that never
  // resolves must not make them fail.
  constexpr std::size_t kReports = 2;
  std::size_t secure_posts = 0;
  for (const Row& row : rows) secure_posts += row.over_https ? kReports : 0;
  const std::size_t plain_posts = std::size(rows) * kReports - secure_posts;
  for (const char* path : {"/stats2", "/stats10"}) {
    secure.expect(Post(path, static_cast<int>(secure_posts)), answer{});
    server().expect(Post(path, static_cast<int>(plain_posts)), answer{});
  }
  for (std::size_t r = 0; r < std::size(rows); ++r) {
    const Row& row = rows[r];
    SCOPED_TRACE(row.name);
    const std::string n = std::to_string(r);
    for (dns_responder* responder : {&dns(), &public_dns()}) {
      responder->add_a("secure" + n + ".dorad.test", "127.0.0.1");
      responder->add_a("plain" + n + ".dorad.test", "127.0.0.1");
      responder->set_fault("gone" + n + ".dorad.test", dns_responder::fault::name_error);
    }
    std::vector<std::string> servers;
    for (const Host host : row.hosts) {
      const std::string base =
          host == kHttps            ? "https://secure" + n + ".dorad.test:" + std::to_string(secure.port())
          : host == kUnresolvedHttps ? "https://gone" + n + ".dorad.test:" + std::to_string(secure.port())
                                     : "http://plain" + n + ".dorad.test:" + std::to_string(server().port());
      servers.push_back("stats2 " + base + "/stats2\nstats10 " + base + "/stats10\n");
    }
    WriteServers(servers);
    const std::size_t secure_before = secure.requests().size();
    const std::size_t plain_before = server().requests().size();
    // A wrapper of its own: the event reports keep the servers they loaded in it.
    stats_ = std::make_unique<MervikStats>(std::make_shared<plx::downloader::DldWrapper>());
    stats_->SetServersDefPath(kServersDef);
    try {
      for (std::size_t i = 0; i < kReports; ++i) {
        stats_->ChooseStatsServer({L"n=" + std::to_wstring(i)});
        stats_->ChooseEventServer(L"install_intro");
      }
    } catch (const plx::exceptions::error& e) {
      ADD_FAILURE() << e.what();
    }
    stats_.reset();  // waits for the posts
    EXPECT_EQ(secure.requests().size() - secure_before, row.over_https ? 2 * kReports : 0);
    EXPECT_EQ(server().requests().size() - plain_before, row.over_https ? 0 : 2 * kReports);
  }
  plx::testing::expect_server_satisfied(secure);
}

TEST_F(StatisticsSending, EveryFailedServerChoiceRaisesCode13WithItsTextAndSendsNothing) {
  dns().set_fault("nowhere.dorad.test", plx::testing::net::dns_responder::fault::name_error);
  public_dns().set_fault("nowhere.dorad.test", plx::testing::net::dns_responder::fault::name_error);
  struct Case {
    const char* name;
    std::vector<std::string> servers;  // none: no servers.def at all
    const char* event_text;
    const char* report_text;
  };
  const Case cases[] = {
      {"no servers.def", {}, "Unable to load servers.def file!", "Unable to load servers.def file!"},
      {"no class", {"program http://upd.dorad.test/pgm\n"},
       "Unable to choose statistics server - there are no appropriate servers!", "Unable to choose statistics server!"},
      {"no name resolves", {"stats2 http://nowhere.dorad.test/s\nstats10 http://nowhere.dorad.test/e\n"},
       "Unable to dns resolve servers!", "Unable to DNS resolve!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(kServersDef);
    if (!c.servers.empty()) WriteServers(c.servers);
    stats_ = std::make_unique<MervikStats>(std::make_shared<plx::downloader::DldWrapper>());
    stats_->SetServersDefPath(kServersDef);
    for (const bool event : {true, false}) {
      try {
        if (event) {
          stats_->ChooseEventServer(L"install_intro");
        } else {
          stats_->ChooseStatsServer({L"k=v"});
        }
        ADD_FAILURE() << "sent without a server";
      } catch (const plx::exceptions::error& e) {
        EXPECT_EQ(e.code(), 13);
        EXPECT_STREQ(e.what(), event ? c.event_text : c.report_text);
      }
    }
  }
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
