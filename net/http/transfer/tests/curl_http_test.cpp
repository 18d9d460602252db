#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/http/proxy/global_proxy.h"
#include "net/http/settings/network_settings.h"
#include "net/http/transfer/curl_http.h"
#include "platform/windows.h"
#include "net/transport/tests/curl_fixture.h"
#include "tests/support/network_fixture.h"

namespace {

using plx::http::Http;
using plx::http::OutMemStream;
using plx::testing::net::update_server;

using plx::testing::curl::reply;
using plx::testing::curl::request;

std::string text_of(const OutMemStream& s) { return std::string(s.content().begin(), s.content().end()); }

// A stream whose writes fail once it holds `limit` bytes, as a full disk does.
class FullDiskStream : public plx::http::OutMemStream {
 public:
  explicit FullDiskStream(std::uint32_t limit) : limit_(limit) {}
  bool Write(const void* data, std::uint32_t count) override {
    if (Size() + count > limit_) {
      error_ = ERROR_DISK_FULL;
      return false;
    }
    return OutMemStream::Write(data, count);
  }
  std::uint32_t WriteError() const override { return error_; }

 private:
  std::uint32_t limit_;
  std::uint32_t error_ = 0;
};

class CurlHttp : public plx::testing::network_test {
 protected:
  void SetUp() override {
    network_test::SetUp();
    plx::net::SetNetworkSettings(std::make_shared<const plx::net::NetworkSettings>());
    plx::net::GlobalProxy::Set(plx::net::ProxySettings::Make());
  }
  void TearDown() override {
    plx::net::SetFallbackDnsServers("1.1.1.1,8.8.8.8");
    plx::net::GlobalProxy::Set(nullptr);
    plx::net::SetNetworkSettings(nullptr);
    network_test::TearDown();
  }
};

TEST_F(CurlHttp, AGetContinuesWhatTheStreamHoldsAndStopsAtTheMaximumSize) {
  const std::string body(5000, 'b');
  server().expect(request("GET", "/file", {{"Range", "bytes=1000-"}, {"User-Agent", "dorad! Vavovorav"}}),
                  reply(200, {}, body));
  server().expect(request("GET", "/big"), reply(200, {}, std::string(300000, 'm')));
  Http http;
  OutMemStream resumed;
  const std::string held(1000, 'h');
  resumed.Write(held.data(), 1000);
  std::uint32_t status = 0;
  ASSERT_EQ(http.Get(server().url("/file"), &resumed, &status), 0u);
  EXPECT_EQ(status, 206u);
  EXPECT_EQ(text_of(resumed), held + body.substr(1000));
  EXPECT_EQ(http.ServerAddress(), "127.0.0.1");

  http.Options.MaxSize = 1000;
  OutMemStream limited;
  EXPECT_EQ(http.Get(server().url("/big"), &limited, &status), 0u);
  EXPECT_GE(limited.Size(), 1000u);
  EXPECT_LT(limited.Size(), 300000u);
}

TEST_F(CurlHttp, AfterARedirectTheHeaderLinesAreTheFinalResponsesOnly) {
  server().expect(request("POST", "/first"), reply(302, {{"Location", "/second"}, {"X-First", "1"}}));
  server().expect(request("GET", "/second"), reply(200, {{"X-Final", "2"}}, "done"));
  Http http;
  OutMemStream out;
  std::uint32_t status = 0;
  std::vector<std::string> headers = {"X-Asked: yes"};
  const std::string body = "payload";
  ASSERT_EQ(http.Post(server().url("/first"), &out, &status, &headers, &body), 0u);
  EXPECT_EQ(status, 200u);
  EXPECT_EQ(text_of(out), "done");
  ASSERT_FALSE(headers.empty());
  EXPECT_EQ(headers[0].rfind("HTTP/1.1 200", 0), 0u) << headers[0];
  EXPECT_NE(std::find(headers.begin(), headers.end(), "X-Final: 2"), headers.end());
  EXPECT_EQ(std::find(headers.begin(), headers.end(), "X-First: 1"), headers.end());
  const auto seen = server().requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].body, "payload");
  EXPECT_EQ(seen[0].header("X-Asked"), "yes");
}

TEST_F(CurlHttp, AnUnknownNameIsAskedOfTheFallbackServersBeforeItFails) {
  public_dns().set_fault("nowhere.dorad.test", plx::testing::net::dns_responder::fault::name_error);
  dns().set_fault("nowhere.dorad.test", plx::testing::net::dns_responder::fault::name_error);
  plx::net::SetFallbackDnsServers(plx::testing::k_public_dns_server);
  Http http;
  OutMemStream out;
  std::uint32_t status = 0;
  EXPECT_EQ(http.Get("http://nowhere.dorad.test:" + std::to_string(server().port()) + "/x", &out, &status), 11206u);
  EXPECT_GE(public_dns().count("nowhere.dorad.test", 1), 1u);

  // Answered there, the transfer goes on to the address it gave.
  public_dns().set_fault("late.dorad.test", plx::testing::net::dns_responder::fault::none);
  public_dns().add_a("late.dorad.test", "127.0.0.1");
  dns().set_fault("late.dorad.test", plx::testing::net::dns_responder::fault::name_error);
  server().expect(request("GET", "/y"), reply(200, {}, "found"));
  OutMemStream found;
  EXPECT_EQ(http.Get("http://late.dorad.test:" + std::to_string(server().port()) + "/y", &found, &status), 0u);
  EXPECT_EQ(text_of(found), "found");
}

TEST_F(CurlHttp, CancelsFailedWritesAndOtherSchemesEndTheTransferWithTheirCodes) {
  server().expect(request("GET", "/body", {}), reply(200, {}, std::string(100000, 'w')));
  server().expect(request("GET", "/elsewhere"), reply(302, {{"Location", "file:///etc/hostname"}}));
  Http http;
  std::uint32_t status = 0;

  FullDiskStream full(1000);
  EXPECT_EQ(http.Get(server().url("/body"), &full, &status), 112u);
  EXPECT_LE(full.Size(), 1000u);

  OutMemStream out;
  EXPECT_EQ(http.Get("file:///etc/hostname", &out, &status), 11201u);
  EXPECT_EQ(http.Get(server().url("/elsewhere"), &out, &status), 11201u);
  EXPECT_EQ(out.Size(), 0u);

  http.Cancel();
  EXPECT_EQ(http.Get(server().url("/never"), &out, &status), 1223u);
  http.ResetCancel();
}

TEST_F(CurlHttp, TheCapturedChainIsJudgedForTheHost) {
  struct row {
    const char* name;
    const plx::testing::net::tls_identity* identity;
    std::int32_t policy;
  };
  const auto& certificates = plx::testing::net::test_certificates();
  for (const auto& r : {row{"good", &certificates.good, 0},
                        row{"wrong name", &certificates.wrong_name, static_cast<std::int32_t>(0x800B010F)}}) {
    update_server tls(*r.identity);
    tls.expect(request("GET", "/c"), reply(200, {}, "tls"));
    Http http;
    http.Options.CaptureServerCertificates = true;
    http.Options.VerifyHost = false;
    OutMemStream out;
    std::uint32_t status = 0;
    ASSERT_EQ(http.Get(tls.url("/c"), &out, &status), 0u) << r.name;
    EXPECT_EQ(http.CertificatePolicy(), r.policy) << r.name;
    EXPECT_FALSE(http.CertificateChain().empty()) << r.name;
    plx::testing::expect_server_satisfied(tls);
  }
  Http plain;
  EXPECT_EQ(plain.CertificatePolicy(), static_cast<std::int32_t>(0x80004005));
}

}  // namespace

namespace {

class CurlHttpFullDisk : public CurlHttp {
 protected:
  plx::platform::machine_profile base_profile() const override {
    plx::platform::machine_profile p;
    Json::Value fault;
    fault["path"] = "C:\\Data\\body.bin";
    fault["bytes"] = 1000;
    p.document["faults"]["disk_full"].append(fault);
    return p;
  }
};

TEST_F(CurlHttpFullDisk, AFileThatCannotTakeTheBodyEndsTheTransferWithTheWriteFailure) {
  server().expect(request("GET", "/body"), reply(200, {}, std::string(50000, 'f')));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
  plx::http::OutFileStream file;
  ASSERT_TRUE(file.Open(L"C:\\Data\\body.bin", true));
  Http http;
  std::uint32_t status = 0;
  EXPECT_EQ(http.Get(server().url("/body"), &file, &status), 112u);
  EXPECT_LE(file.Size(), 1000u);
  EXPECT_EQ(file.WriteError(), 112u);
}

}  // namespace
