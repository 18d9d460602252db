// The remote-configuration request against the strict HTTPS server standing for the service, reached through
// the machine's address map: the wire form of both bodies, the transports' attempts, the answer's headers and
// the debug files.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "framework/strings/conversions.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"
#include "platform/windows.h"
#include "remote/corvil/net_api/api_loader.h"
#include "net/http/proxy/proxy_settings.h"
#include "remote/corvil/net_api/dns_lookup.h"
#include "remote/corvil/sync/corvil_syncer.h"
#include "tests/support/network/corvil_request_body.h"
#include "remote/corvil/transport/download_config.h"
#include "settings/product_paths/product_paths.h"
#include "tasks/cancel/cancellation.h"
#include "tasks/processor/tasks_module.h"
#include "remote/corvil/tests/service_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::corvilsync;
namespace tn = plx::testing::net;

constexpr wchar_t k_host[] = L"corvil.dorad.test";

using plx::testing::corvil::file_text;
using plx::testing::corvil::logged;
using plx::testing::corvil::post;

tn::answer status(int code, tn::header_list headers = {}, std::string body = {}) {
  tn::answer a;
  a.status = code;
  a.headers = std::move(headers);
  a.body = std::move(body);
  return a;
}

class Transport : public plx::testing::corvil::service_test {
 protected:
  void SetUp() override {
    service_test::SetUp();
    target_.targetPath = L"C:\\Setup\\config.def";
    target_.targetName = L"config.def";
    message_.set_product(49);
    message_.add_buildname("release");
  }

  TransportTarget target_;
  com::dorad::ipm::ClientParameters message_;
};

TEST(TransportBody, TheBase64TextTravelsWithItsThreeEscapes) {
  const std::pair<std::string, std::string> rows[] = {
      {std::string("\x69\xbf\xbf\x73", 4), "data=ab%2B%2Fcw%3D%3D"},
      {"", "data="},
      {"abc", "data=YWJj"},
  };
  for (const auto& [bytes, body] : rows) {
    EXPECT_EQ(MessageFormBody(bytes), body);
    const auto decoded = plx::testing::corvil::decode_request_body(body);
    EXPECT_TRUE(decoded || !bytes.empty()) << body;
  }
}

TEST(TransportBody, DecimalHeadersCountTheirLeadingDigitsWithinTheirRange) {
  struct row {
    const char* text;
    int low, high, fallback, expected;
  } rows[] = {
      {"", 60, 86400, 86400, 86400},     {"30", 60, 86400, 86400, 86400}, {"120abc", 60, 86400, 86400, 120},
      {"abc", 0, 86400, 43200, 0},       {"0", 0, 86400, 43200, 0},       {"86401", 0, 86400, 43200, 43200},
      {"99999999999999999999", 60, 86400, 86400, 86400},
  };
  for (const row& r : rows) EXPECT_EQ(HeaderSeconds(r.text, r.low, r.high, r.fallback), r.expected) << r.text;
}

TEST_F(Transport, TheDnsLookupGivesTheAnswerAddressesOnly) {
  dns().add_cname("alias.dorad.test", "corvil.dorad.test");
  dns().add_a("four.dorad.test", "192.0.2.40");
  dns().set_fault("nowhere.dorad.test", tn::dns_responder::fault::name_error);
  std::vector<ip::address_record> records;
  ASSERT_EQ(ip::dns_address_lookup(&DnsQuery_W, &DnsRecordListFree, L"alias.dorad.test", records), 0);
  std::vector<std::wstring> texts;
  for (const auto& r : records) texts.push_back(ip::format_address_record(r));
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"192.0.2.10", L"192.0.2.11", L"2001:db8::10"}));
  EXPECT_EQ(ip::dns_address_lookup(&DnsQuery_W, &DnsRecordListFree, L"four.dorad.test", records), 0)
      << "no AAAA record counts as success";
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].family, 2);
  EXPECT_EQ(ip::dns_address_lookup(&DnsQuery_W, &DnsRecordListFree, L"nowhere.dorad.test", records), 9003);
  EXPECT_TRUE(records.empty());
}

TEST_F(Transport, EveryTransportOfEveryAddressIsTriedAndTheLastStatusDecides) {
  service_->expect(post(9), status(500));
  DownloadOutputs outputs;
  EXPECT_EQ(DownloadConfig(target_, k_host, message_, "", outputs), DownloadResult::Failed);
  std::vector<std::string> tried;
  for (const auto& c : plx::log::testing::calls_snapshot()) {
    const std::string text = c.text.empty() ? std::string(c.wide.begin(), c.wide.end()) : c.text;
    if (text.rfind("Trying server IP address", 0) == 0) tried.push_back(text);
  }
  EXPECT_EQ(tried, (std::vector<std::string>{"Trying server IP address '192.0.2.10'",
                                             "Trying server IP address '192.0.2.11'",
                                             "Trying server IP address '2001:db8::10'"}));
  for (const char* address : {"192.0.2.10", "192.0.2.11", "2001:db8::10"}) {
    EXPECT_EQ(logged("Error in downloading config file from " + std::string(address) + ", error code 500 (0x1F4)"), 1u);
  }
  for (const auto& r : service_->requests()) {
    EXPECT_EQ(r.target, "/");
    const auto decoded = plx::testing::corvil::decode_request_body(r.body);
    ASSERT_TRUE(decoded) << r.body;
    EXPECT_EQ(decoded->product(), 49);
    ASSERT_EQ(decoded->buildname_size(), 1);
    EXPECT_EQ(decoded->buildname(0), "release");
  }
}

TEST_F(Transport, ANameTheZoneDoesNotKnowIsTriedByItself) {
  dns().set_fault("other.dorad.test", tn::dns_responder::fault::name_error);
  DownloadOutputs outputs;
  EXPECT_EQ(DownloadConfig(target_, L"other.dorad.test", message_, "", outputs), DownloadResult::Failed);
  EXPECT_EQ(logged("Trying server IP address 'other.dorad.test'"), 1u);
}

TEST_F(Transport, AnswersAndTheirHeaders) {
  struct row {
    const char* name;
    std::vector<tn::answer> turns;
    DownloadResult result;
    int ttl, spread;
    const char* line;
  };
  const std::vector<row> rows = {
      {"no headers", {status(200, {}, "signed")}, DownloadResult::Downloaded, 86400, 43200, nullptr},
      {"short ttl", {status(200, {{"TTL", "30"}, {"TTL-Spread", "0"}})}, DownloadResult::Downloaded, 86400, 0, nullptr},
      {"digits first", {status(200, {{"TTL", "120abc"}, {"TTL-Spread", "600"}})}, DownloadResult::Downloaded, 120,
       600, nullptr},
      {"second attempt", {status(404), status(200, {{"TTL", "3600"}})}, DownloadResult::Downloaded, 3600, 43200,
       nullptr},
      {"refused", {status(404)}, DownloadResult::Refused, 1, 2,
       "Error in downloading config file from corvil.dorad.test, HTTP error code 404"},
      {"unavailable", {status(503), status(503), status(503, {{"Retry-After", "120"}})}, DownloadResult::Refused, 120,
       15, "Server 'corvil.dorad.test' unavailable"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    plx::log::testing::calls().clear();
    service_->expect_in_turn(post(-1), r.turns);
    DownloadOutputs outputs;
    outputs.ttl = 1;
    outputs.spread = 2;
    // Only the name: the form-parameter form goes to the host alone, once.
    EXPECT_EQ(DownloadConfig(target_, k_host, message_, "a=1&b=2", outputs), r.result);
    EXPECT_EQ(outputs.ttl, r.ttl);
    EXPECT_EQ(outputs.spread, r.spread);
    if (r.line) {
      EXPECT_EQ(logged(r.line), 1u);
    }
    RenewService();
  }
}

TEST_F(Transport, TheAnswersStatusTextsAndTheFormParameterBody) {
  service_->expect(post(1), status(200,
                                   {{"Config-Id", "id-1"}, {"Config-Name", "name-1"}, {"Config-Version", "7"},
                                    {"AB-Tests", "a,b"}},
                                   "the body"));
  DownloadOutputs outputs;
  EXPECT_EQ(DownloadConfig(target_, k_host, message_, "p=1&q=2", outputs), DownloadResult::Downloaded);
  EXPECT_EQ(outputs.configId, L"id-1");
  EXPECT_EQ(outputs.configName, L"name-1");
  EXPECT_EQ(outputs.version, L"7");
  EXPECT_EQ(outputs.abTests, L"a,b");
  EXPECT_EQ(std::string(outputs.body.begin(), outputs.body.end()), "the body");
  const auto seen = service_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, "p=1&q=2");
  std::size_t hosts = 0;
  for (const auto& header : seen[0].headers) hosts += header.first == "Host" || header.first == "host";
  EXPECT_EQ(hosts, 1u);
  EXPECT_EQ(logged("Trying server 'corvil.dorad.test'"), 1u);
  EXPECT_EQ(logged("Download of config file config.def from corvil.dorad.test succeeded."), 1u);
  for (const wchar_t* suffix : {L".cp", L".gp", L".ep", L".resp"}) {
    EXPECT_EQ(file_text(target_.targetPath + suffix), "<none>") << "debug is off in the form-parameter form";
  }
}

TEST_F(Transport, TheDebugSwitchWritesTheFourFilesBesideTheTarget) {
  service_->expect(post(2), status(200, {}, "answer"));
  DownloadOutputs outputs;
  ASSERT_EQ(DownloadConfig(target_, k_host, message_, "", outputs), DownloadResult::Downloaded);
  for (const wchar_t* suffix : {L".cp", L".gp", L".ep", L".resp"}) {
    EXPECT_EQ(file_text(target_.targetPath + suffix), "<none>") << "no switch, no file";
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD on = 1;
  RegSetValueExW(key, L"CorvilDebug", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  RegCloseKey(key);
  ASSERT_EQ(DownloadConfig(target_, k_host, message_, "", outputs), DownloadResult::Downloaded);
  const std::string serialized = message_.SerializeAsString();
  EXPECT_EQ(file_text(target_.targetPath + L".gp"), serialized);
  EXPECT_EQ(file_text(target_.targetPath + L".cp"), MessageFormBody(serialized));
  EXPECT_EQ(file_text(target_.targetPath + L".ep"), MessageFormBody(serialized));
  EXPECT_EQ(file_text(target_.targetPath + L".resp"), "answer");
}

// The transport looks at its task's cancellation before each attempt: a task cancelled while the first
// request waits for its answer (which never comes before the transport's own time-out) ends with the
// cancellation, and no second request is sent.
TEST_F(Transport, ACancelledTaskEndsWithTheCancellationAndSendsNoFurtherRequest) {
  tn::answer stalled = status(500);
  stalled.stall_head_ms = 20000;
  service_->expect(post(1), stalled);
  DownloadOutputs outputs;
  const auto run = plx::tasklib::submit(plx::tasklib::GetTaskProcessor(), "test: config request",
                                        [&] { return DownloadConfig(target_, k_host, message_, "", outputs); });
  ASSERT_TRUE(service_->wait_for_requests(1, 60000));
  run.cancel();
  EXPECT_THROW(run.get(), plx::tasklib::canceled_exception);
  EXPECT_EQ(service_->requests().size(), 1u);
}

// The configured proxy carries the first attempt only (WinHTTP through its CONNECT); the second WinHTTP attempt
// and the libcurl one go directly.
TEST_F(Transport, OnlyTheFirstAttemptGoesThroughTheConfiguredProxy) {
  tn::update_server proxy;
  proxy.act_as_proxy();
  proxy.map_tunnel("192.0.2.10:443", "127.0.0.1:" + std::to_string(service_->port()));
  plx::http::ProxySettings written;
  written.ProxyType = 2;
  written.ProxyName = "127.0.0.1";
  written.Port = proxy.port();
  ASSERT_EQ(written.Save(L"C:\\Setup\\Proxy.ini"), 0u);
  plx::http::ProxySettings configured;
  ASSERT_EQ(configured.Load(L"C:\\Setup\\Proxy.ini"), 0u);
  target_.proxySettings = ToNetProxySettings(configured);
  service_->expect_in_turn(post(3), {status(404), status(404), status(200, {}, "signed")});
  DownloadOutputs outputs;
  EXPECT_EQ(DownloadConfig(target_, k_host, message_, "", outputs), DownloadResult::Downloaded);
  EXPECT_EQ(std::string(outputs.body.begin(), outputs.body.end()), "signed");
  EXPECT_EQ(proxy.tunnels(), std::vector<std::string>{"192.0.2.10:443"});
  EXPECT_EQ(service_->requests().size(), 3u);
  proxy.stop();
  for (const std::string& failure : proxy.failures()) ADD_FAILURE() << failure;
}

// The first address leads to a port where nothing listens.
class TransportFirstRefusing : public Transport {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = Transport::profile();
    p.document["network"]["endpoints"]["192.0.2.10"] = "127.0.0.1:" + std::to_string(tn::update_server::refusing_port());
    return p;
  }
};

TEST_F(TransportFirstRefusing, ARefusedConnectionEndsWithTheTransportsCodeAndTheNextAddressIsTried) {
  // The libcurl transfer's fallback resolvers look for their servers after the failed connection.
  for (const char* resolver : {"dns.quad9.net", "dns11.quad9.net"}) {
    dns().set_fault(resolver, tn::dns_responder::fault::name_error);
  }
  service_->expect(post(1), status(200, {}, "answer"));
  DownloadOutputs outputs;
  EXPECT_EQ(DownloadConfig(target_, k_host, message_, "", outputs), DownloadResult::Downloaded);
  std::vector<std::string> failed;
  for (const auto& c : plx::log::testing::calls_snapshot()) {
    const std::string text = c.text.empty() ? std::string(c.wide.begin(), c.wide.end()) : c.text;
    if (text.rfind("Error in downloading config file from", 0) == 0) failed.push_back(text);
  }
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].rfind("Error in downloading config file from 192.0.2.10, error code ", 0), 0u) << failed[0];
  EXPECT_EQ(failed[0].find("error code 200 "), std::string::npos);
  EXPECT_EQ(logged("Download of config file config.def from 192.0.2.11 succeeded."), 1u);
}

}  // namespace
