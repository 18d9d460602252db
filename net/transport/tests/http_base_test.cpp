#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "net/download/streams/memory_out_stream.h"
#include "net/http/proxy/global_proxy.h"
#include "net/transport/http_base.h"
#include "net/transport/response_header_line.h"
#include "net/transport/transfer_outcome.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::downloader::HttpBase;
using plx::downloader::IpAddress;

// A transport that records each Download and answers from a script: failures while the proxy is used.
class ScriptedTransport : public HttpBase {
 public:
  struct call {
    bool use_proxy;
    int proxy_type;
    std::string proxy_name;
    std::uint32_t stream_size;
  };
  bool proxied_fails = false;
  bool direct_fails = false;
  std::vector<call> calls;

  Result Download(const std::wstring&, const IpAddress&, const Headers&, const std::shared_ptr<OutStream>& out,
                  const std::shared_ptr<InStream>&, const ProgressCallback&, bool use_proxy) override {
    calls.push_back({use_proxy, proxy_settings().ProxyType, proxy_settings().ProxyName, out ? out->Size() : 0});
    Result r;
    const bool fails = use_proxy && proxy_settings().ProxyType != 0 ? proxied_fails : direct_fails;
    r.error = fails ? 12007 : 0;
    r.ok = !fails;
    if (out && !fails) out->Write(reinterpret_cast<const std::uint8_t*>("abc"), 3);
    return r;
  }
};

std::shared_ptr<plx::net::ProxySettings> net_proxy(int type, const wchar_t* name, bool fallback = true) {
  auto p = std::make_shared<plx::net::ProxySettings>();
  p->ProxyType = type;
  p->ProxyName = name;
  p->Fallback = fallback;
  return p;
}

class TransportBase : public plx::testing::machine_test {
 protected:
  void TearDown() override {
    plx::net::GlobalProxy::Set(nullptr);
    machine_test::TearDown();
  }
};

TEST_F(TransportBase, FollowsTheGlobalProxyByIdentityUntilSettingsAreFixed) {
  ScriptedTransport t;
  plx::net::GlobalProxy::Set(net_proxy(2, L"first.dorad.test"));
  t.head(L"http://upd.dorad.test/a", {}, {});
  plx::net::GlobalProxy::Set(net_proxy(3, L"second.dorad.test"));
  t.head(L"http://upd.dorad.test/a", {}, {});
  // Same values in a new object still count as new settings; the same object is not taken again.
  plx::http::ProxySettings fixed;
  fixed.ProxyType = 2;
  fixed.ProxyName = "fixed.dorad.test";
  t.SetProxySettings(fixed);
  plx::net::GlobalProxy::Set(net_proxy(3, L"third.dorad.test"));
  t.head(L"http://upd.dorad.test/a", {}, {});
  ASSERT_EQ(t.calls.size(), 3u);
  EXPECT_EQ(t.calls[0].proxy_name, "first.dorad.test");
  EXPECT_EQ(t.calls[0].proxy_type, 2);
  EXPECT_EQ(t.calls[1].proxy_name, "second.dorad.test");
  EXPECT_EQ(t.calls[1].proxy_type, 3);
  EXPECT_EQ(t.calls[2].proxy_name, "fixed.dorad.test");
}

TEST_F(TransportBase, FallsBackToADirectTransferOnceWhenTheProxyFails) {
  struct row {
    const char* name;
    int type;
    bool fallback;
    bool direct_fails;
    std::vector<bool> use_proxy;  // of each Download
    bool ok;
  };
  const row rows[] = {
      {"HTTP proxy with fallback", 2, true, false, {true, false}, true},
      {"both attempts fail: still only two", 2, true, true, {true, false}, false},
      {"fallback cleared", 2, false, false, {true}, false},
      {"no proxy: no second attempt", 0, true, true, {true}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ScriptedTransport t;
    t.proxied_fails = true;
    t.direct_fails = r.direct_fails;
    plx::http::ProxySettings p;
    p.ProxyType = r.type;
    p.Fallback = r.fallback;
    t.SetProxySettings(p);
    auto out = std::make_shared<HttpBase::MemoryOutStream>();
    out->Write(reinterpret_cast<const std::uint8_t*>("xy"), 2);
    const auto result = t.Get(L"http://upd.dorad.test/a", {}, {}, {}, out);
    std::vector<bool> seen;
    for (const auto& c : t.calls) seen.push_back(c.use_proxy);
    EXPECT_EQ(seen, r.use_proxy);
    EXPECT_EQ(result.ok, r.ok);
  }
}

TEST(TransferOutcome, AlreadyCompleteNeedsTheUnsatisfiedTotalToEqualTheResumeOffset) {
  struct row {
    std::uint32_t status;
    const wchar_t* name;
    const wchar_t* value;
    std::uint32_t resumed_at;
    bool complete;
  };
  const row rows[] = {
      {416, L"Content-Range", L"bytes */1000", 1000, true},
      {416, L"content-range", L"bytes */1000", 1000, true},
      {416, L"Content-Range", L"bytes */2000", 1000, false},
      {416, L"Content-Range", L"bytes */1000", 0, false},
      {200, L"Content-Range", L"bytes */1000", 1000, false},
      {416, L"Content-Range", L"bytes 0-999/1000", 1000, false},
      {416, L"Content-Range", L"bytes */-1000", 1000, false},
      {416, L"Content-Range", L"bytes */4294968296", 1000, false},
      {416, L"Content-Length", L"bytes */1000", 1000, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.status) + " " + std::to_string(r.resumed_at));
    EXPECT_EQ(plx::downloader::IsAlreadyComplete(r.status, {{r.name, r.value}}, r.resumed_at), r.complete);
  }
}

TEST(TransferOutcome, OutStreamIsDiscardedForStatusFailuresAndForFreshFailuresOnly) {
  struct row {
    std::uint32_t error;
    std::uint32_t resumed_at;
    bool kept;
  };
  const row rows[] = {{0, 0, true}, {0, 3, true}, {4316, 3, false}, {12007, 3, true}, {12007, 0, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.error) + " " + std::to_string(r.resumed_at));
    HttpBase::MemoryOutStream out;
    out.Write(reinterpret_cast<const std::uint8_t*>("abc"), 3);
    plx::downloader::SettleOutStream(&out, r.error, r.resumed_at);
    EXPECT_EQ(out.Size(), r.kept ? 3u : 0u);
  }
}

TEST(TransferOutcome, LogLinesOfEachKindAndOutcome) {
  using plx::downloader::TransferKind;
  const plx::log::LogSite site("Curl", "00000000", 1);
  auto result = [](std::uint32_t error, std::uint32_t status) {
    HttpBase::Result r;
    r.ok = error == 0;
    r.error = error;
    r.status = status;
    r.size = 4096;
    r.transferred = 3096;
    return r;
  };
  struct row {
    TransferKind kind;
    HttpBase::Result result;
    int level;
    std::string text;
  };
  const std::wstring url = L"http://upd.dorad.test/f.bin";
  const row rows[] = {
      {TransferKind::download, result(0, 200), 2,
       "'http://upd.dorad.test/f.bin' (4096B size, 3096B downloaded, with resume <1000,4096>) from [127.0.0.1] "
       "was successfully downloaded"},
      {TransferKind::download, result(4316, 404), 5,
       "'http://upd.dorad.test/f.bin' from [127.0.0.1] was not downloaded (http code 404)"},
      {TransferKind::download, result(12007, 0), 5,
       "'http://upd.dorad.test/f.bin' from [127.0.0.1] was not downloaded (12007, text)"},
      {TransferKind::upload, result(0, 200), 2,
       "'http://upd.dorad.test/f.bin' (4096B size, 3096B uploaded) to [127.0.0.1] was successfully uploaded"},
      {TransferKind::check, result(4316, 404), 2, "'http://upd.dorad.test/f.bin' from [127.0.0.1] does not exist"},
      {TransferKind::check, result(12007, 0), 5,
       "'http://upd.dorad.test/f.bin' to [127.0.0.1] cannot be determined (12007, text)"},
  };
  for (const auto& r : rows) {
    plx::log::testing::calls().clear();
    plx::downloader::LogOutcome(site, r.kind, url, "127.0.0.1", r.result, plx::downloader::ResumeNote(1000, 4096),
                                "text");
    const auto calls = plx::log::testing::calls_snapshot();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].level, r.level);
    EXPECT_EQ(calls[0].text, r.text);
  }
  EXPECT_EQ(plx::downloader::ResumeNote(0, 10), "without resume");
  EXPECT_EQ(plx::downloader::AddressText("", IpAddress({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})), "::1");
  EXPECT_EQ(plx::downloader::AddressText("", IpAddress()), "-");
}

TEST(ResponseHeaderLine, LinesBecomeNamesAndValues) {
  struct row {
    std::string line;
    std::wstring name;
    std::wstring value;
    bool status;
  };
  const row rows[] = {
      {"HTTP/1.1 206 Partial Content\r\n", L"HTTP/1.1 206 Partial Content", L"", true},
      {" Content-Length :\t 42 \r\n", L"Content-Length", L"42", false},
      {"Location: http://a.test:8080/x\r\n", L"Location", L"http://a.test:8080/x", false},
      {"\r\n", L"", L"", false},
      {"X: a\rb\n", L"X", L"ab", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line);
    const auto h = plx::downloader::ReadHeaderLine(r.line);
    EXPECT_EQ(h.name, r.name);
    EXPECT_EQ(h.value, r.value);
    EXPECT_EQ(plx::downloader::IsStatusLine(h), r.status);
  }
  std::uint32_t n = 7;
  EXPECT_TRUE(plx::downloader::ReadContentLength(L"4294967295", n));
  EXPECT_EQ(n, 4294967295u);
  for (const wchar_t* bad : {L"", L"4294967296", L"12a", L"-1", L" 5", L"0x10"}) {
    n = 7;
    EXPECT_FALSE(plx::downloader::ReadContentLength(bad, n)) << bad;
    EXPECT_EQ(n, 7u);
  }
}

}  // namespace
