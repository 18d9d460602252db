#include <memory>
#include <string>

#include "net/transport/tests/curl_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::testing::curl;
using plx::testing::net::answer;
using plx::testing::net::update_server;

class CurlTransport : public curl_test {};

TEST_F(CurlTransport, ResumesFromTheStreamLengthAndLogsTheResumeNote) {
  const std::string body = bytes_of(4096);
  server().expect(request("GET", "/f.bin", {{"Range", "bytes=1000-"}}), reply(200, {}, body));
  auto out = stream_with(body.substr(0, 1000));
  const auto r = curl().Get(wide(server().url("/f.bin")), {}, {}, {}, out);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 206u);
  EXPECT_EQ(r.size, 4096u);
  EXPECT_EQ(r.transferred, 3096u);
  EXPECT_EQ(text_of(*out), body);
  EXPECT_EQ(r.headers.count(L"HTTP/1.1 206 Partial Content"), 1u);
  EXPECT_EQ(curl_lines(), std::vector<std::string>{"2 '" + server().url("/f.bin") +
                                                   "' (4096B size, 3096B downloaded, with resume <1000,4096>) from "
                                                   "[127.0.0.1] was successfully downloaded"});
}

TEST_F(CurlTransport, AnUnsatisfiableRangeIsCompleteOnlyWhenItsTotalIsTheStreamLength) {
  struct row {
    std::size_t total;
    bool ok;
    std::uint32_t error, status, size;
  };
  for (const row& r : {row{1000, true, 0, 206, 1000}, row{2000, false, 4316, 416, 0}}) {
    SCOPED_TRACE(r.total);
    answer a = reply(200, {}, bytes_of(r.total));
    a.range = answer::range_mode::refuse;
    server().expect(request("GET", "/r" + std::to_string(r.total), {{"Range", "bytes=1000-"}}), a);
    auto out = stream_with(bytes_of(1000));
    const auto result = curl().Get(wide(server().url("/r" + std::to_string(r.total))), {}, {}, {}, out);
    EXPECT_EQ(result.ok, r.ok);
    EXPECT_EQ(result.error, r.error);
    EXPECT_EQ(result.status, r.status);
    EXPECT_EQ(result.transferred, 0u);
    EXPECT_EQ(out->Size(), r.size);
  }
}

TEST_F(CurlTransport, FailuresGiveTheirCodesAndLinesAndSettleTheStream) {
  server().expect(request("GET", "/missing"), reply(404, {}, "no such file"));
  answer cut = reply(200, {}, bytes_of(5000));
  cut.close_after = 1200;
  server().expect(request("GET", "/cut"), cut);
  const std::string refused = "http://127.0.0.1:" + std::to_string(update_server::refusing_port()) + "/x";

  auto out = stream_with("");
  auto r = curl().Get(wide(server().url("/missing")), {}, {}, {}, out);
  EXPECT_EQ(std::make_tuple(r.ok, r.error, r.status, out->Size()), std::make_tuple(false, 4316u, 404u, 0u));

  // A 200 cut short is ok with what arrived; the signature check decides.
  r = curl().Get(wide(server().url("/cut")), {}, {}, {}, out);
  EXPECT_EQ(std::make_tuple(r.ok, r.status, out->Size()), std::make_tuple(true, 200u, 1200u));

  // A resumed transfer that fails on the network keeps its partial stream; a fresh one discards it.
  out = stream_with("0123456789");
  r = curl().Get(wide(refused), {}, {}, {}, out);
  EXPECT_EQ(std::make_tuple(r.ok, r.error, r.status, out->Size()), std::make_tuple(false, 12007u, 0u, 10u));
  out = stream_with("");
  r = curl().Get(wide(refused), {}, {}, {}, out);
  EXPECT_EQ(std::make_tuple(r.error, out->Size()), std::make_tuple(12007u, 0u));

  // file:// copies nothing.
  r = curl().Get(L"file:///etc/hostname", {}, {}, {}, out);
  EXPECT_EQ(std::make_tuple(r.ok, r.error, out->Size()), std::make_tuple(false, 12001u, 0u));

  // An existence check of a missing file.
  server().expect(request("HEAD", "/gone"), reply(404, {}, ""));
  r = curl().head(wide(server().url("/gone")), {}, {});
  EXPECT_EQ(std::make_tuple(r.ok, r.error, r.status), std::make_tuple(false, 4316u, 404u));

  const auto lines = curl_lines();
  const std::vector<std::string> expected = {
      "5 '" + server().url("/missing") + "' from [127.0.0.1] was not downloaded (http code 404)",
      "2 '" + server().url("/cut") + "' (1200B size, 1200B downloaded, without resume) from [127.0.0.1] was "
                                      "successfully downloaded",
      "5 '" + refused + "' from [-] was not downloaded (12007, Couldn't connect to server)",
      "5 '" + refused + "' from [-] was not downloaded (12007, Couldn't connect to server)",
      "5 'file:///etc/hostname' from [-] was not downloaded (12001, Unsupported protocol)",
      "2 '" + server().url("/gone") + "' from [127.0.0.1] does not exist",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(CurlTransport, RedirectsEndAtTheirTargetAndAfterSixteenInAll) {
  const std::string body = bytes_of(300);
  server().expect(request("GET", "/a"), reply(302, {{"Location", "/b"}}, ""));
  server().expect(request("GET", "/b"), reply(301, {{"Location", server().url("/c")}}, ""));
  server().expect(request("GET", "/c"), reply(200, {}, body));
  auto out = stream_with("");
  auto r = curl().Get(wide(server().url("/a")), {}, {}, {}, out);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(text_of(*out), body);

  // A 304 after a redirect ends the transfer: no earlier "Location" restarts it.
  server().expect(request("GET", "/old"), reply(302, {{"Location", "/same"}}, ""));
  server().expect(request("GET", "/same"), reply(304, {}, ""));
  r = curl().Get(wide(server().url("/old")), {}, {}, {}, out);
  EXPECT_EQ(std::make_tuple(r.ok, r.error, r.status), std::make_tuple(false, 4316u, 304u));

  // /loop16 answers the seventeenth redirect, which is not followed.
  for (int i = 0; i < 17; ++i) {
    server().expect(request("GET", "/loop" + std::to_string(i)), reply(302, {{"Location", "/loop" + std::to_string(i + 1)}}, ""));
  }
  r = curl().Get(wide(server().url("/loop0")), {}, {}, {}, out);
  EXPECT_EQ(r.error, 12047u);
  EXPECT_EQ(server().requests().size(), 3u + 2u + 17u);
}

TEST_F(CurlTransport, PinnedAddressesCarryTheHostName) {
  server().expect(request("GET", "/v4", {{"Host", "upd.dorad.test:" + std::to_string(server().port())}}), reply(200, {}, "4"));
  auto out = stream_with("");
  auto r = curl().Get(L"http://upd.dorad.test:" + std::to_wstring(server().port()) + L"/v4", address("127.0.0.1"), {},
                      {}, out);
  EXPECT_TRUE(r.ok);
  if (server().port6() == 0) GTEST_SKIP() << "::1 cannot be bound here";
  server().expect(request("GET", "/v6", {{"Host", "upd.dorad.test:" + std::to_string(server().port6())}}), reply(200, {}, "6"));
  out = stream_with("");
  r = curl().Get(L"http://upd.dorad.test:" + std::to_wstring(server().port6()) + L"/v6", address("::1"), {}, {}, out);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(curl_lines().back(), "2 'http://upd.dorad.test:" + std::to_string(server().port6()) +
                                     "/v6' (1B size, 1B downloaded, without resume) from [::1] was successfully "
                                     "downloaded");
}

TEST_F(CurlTransport, NamesResolveOnTheMachineAndNeverOnTheirOwn) {
  dns().add_a("upd.dorad.test", "127.0.0.1");
  dns().set_fault("nx.dorad.test", plx::testing::net::dns_responder::fault::name_error);
  const std::string elsewhere = "http://nx.dorad.test:" + std::to_string(server().port()) + "/elsewhere";
  server().expect(request("GET", "/named"), reply(302, {{"Location", elsewhere}}));
  auto out = stream_with("");
  // The redirect target is no name the machine knows: libcurl may not look it up itself.
  const auto r = curl().Get(L"http://upd.dorad.test:" + std::to_wstring(server().port()) + L"/named", {}, {}, {}, out);
  EXPECT_EQ(r.error, 12006u);
}

}  // namespace
