#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

  // A 200 cut short of its announced length is a failure, and its bytes go.
  r = curl().Get(wide(server().url("/cut")), {}, {}, {}, out);
  EXPECT_EQ(std::make_tuple(r.ok, r.error, r.status, out->Size()), std::make_tuple(false, 12018u, 0u, 0u));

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
      "5 '" + server().url("/cut") + "' from [-] was not downloaded (12018, Transferred a partial file)",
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

TEST_F(CurlTransport, ARedirectToAnotherHostTheMachineResolvesIsFollowed) {
  dns().add_a("other.dorad.test", "127.0.0.1");
  const std::string port = std::to_string(server().port());
  const std::string body = bytes_of(700);
  server().expect(request("GET", "/first"), reply(302, {{"Location", "http://other.dorad.test:" + port + "/moved"}}));
  server().expect(request("GET", "/moved", {{"Host", "other.dorad.test:" + port}}), reply(200, {}, body));
  // The chosen address pins the first host only; the new one is resolved on the machine.
  auto out = stream_with("");
  const auto r = curl().Get(L"http://upd.dorad.test:" + std::to_wstring(server().port()) + L"/first",
                            address("127.0.0.1"), {}, {}, out);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(text_of(*out), body);

  // A resumed download keeps its bytes through the redirect (whose own body is no content) and asks the new
  // location for the rest.
  server().expect(request("GET", "/again", {{"Range", "bytes=300-"}}),
                  reply(302, {{"Location", "http://other.dorad.test:" + port + "/rest"}}, "a redirect's body"));
  server().expect(request("GET", "/rest", {{"Range", "bytes=300-"}}), reply(200, {}, body));
  out = stream_with(body.substr(0, 300));
  const auto resumed = curl().Get(L"http://upd.dorad.test:" + std::to_wstring(server().port()) + L"/again",
                                  address("127.0.0.1"), {}, {}, out);
  EXPECT_TRUE(resumed.ok) << resumed.error;
  EXPECT_EQ(resumed.status, 206u);
  EXPECT_EQ(text_of(*out), body);
}

TEST_F(CurlTransport, AResumeAnsweredWholeRestartsTheStream) {
  const std::string body = bytes_of(3000);
  answer whole = reply(200, {}, body);
  whole.range = answer::range_mode::ignore;
  server().expect(request("GET", "/whole", {{"Range", "bytes=1000-"}}), whole);
  auto out = stream_with(std::string(1000, 's'));
  const auto r = curl().Get(wide(server().url("/whole")), {}, {}, {}, out);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(text_of(*out), body);
  EXPECT_EQ(curl_lines().front(), "4 '" + server().url("/whole") + "' was answered whole to a range request: "
                                  "restarted from empty");
}

// The request body in chunks of at most the asked size.
class MemoryInStream : public HttpBase::InStream {
 public:
  explicit MemoryInStream(std::string bytes) : bytes_(std::move(bytes)) {}
  bool Read(std::vector<std::uint8_t>& chunk, std::uint32_t maximum) override {
    const std::size_t n = std::min<std::size_t>(maximum, bytes_.size() - at_);
    chunk.assign(bytes_.begin() + static_cast<long>(at_), bytes_.begin() + static_cast<long>(at_ + n));
    at_ += n;
    return n > 0;
  }
  std::uint32_t Size() override { return static_cast<std::uint32_t>(bytes_.size()); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

TEST_F(CurlTransport, AnUploadPostsTheInputStream) {
  const std::string body = bytes_of(100000);
  server().expect(request("POST", "/up"), reply(200));
  const auto r = curl().Request(wide(server().url("/up")), {}, {{L"X-Dorad", L"1"}}, {}, nullptr,
                                std::make_shared<MemoryInStream>(body));
  EXPECT_EQ(std::make_tuple(r.ok, r.status, r.size), std::make_tuple(true, 200u, 100000u));
  // libcurl's count of the bytes sent, the chunk framing of a body of unannounced length included.
  EXPECT_GE(r.transferred, 100000u);
  ASSERT_EQ(server().requests().size(), 1u);
  EXPECT_TRUE(server().requests()[0].body == body);
  EXPECT_EQ(server().requests()[0].header("X-Dorad"), "1");
  EXPECT_EQ(curl_lines().back(), "2 '" + server().url("/up") + "' (100000B size, " + std::to_string(r.transferred) +
                                     "B uploaded) to [127.0.0.1] was successfully uploaded");
}

// A memory stream that notes the size of every write and refuses writes once `refuse_from` bytes would be
// reached.
class RecordingStream : public Stream {
 public:
  explicit RecordingStream(std::size_t refuse_from = SIZE_MAX) : refuse_from_(refuse_from) {}
  bool Write(const std::uint8_t* bytes, std::uint32_t count) override {
    writes.push_back(count);
    if (Size() + std::size_t{count} > refuse_from_) return false;
    return Stream::Write(bytes, count);
  }
  std::vector<std::uint32_t> writes;

 private:
  std::size_t refuse_from_;
};

TEST_F(CurlTransport, TheBodyReachesTheStreamInFewLargeWritesAndEveryRefusedWriteFailsTheTransfer) {
  const std::string big = bytes_of((3u << 20) + 123);
  server().expect(request("GET", "/big"), reply(200, {}, big));
  auto out = std::make_shared<RecordingStream>();
  auto r = curl().Get(wide(server().url("/big")), {}, {}, {}, out);
  EXPECT_EQ(std::make_tuple(r.ok, r.size, r.transferred), std::make_tuple(true, 3145851u, 3145851u));
  EXPECT_TRUE(text_of(*out) == big);
  // libcurl hands over at most 16 KiB at a time: without batching these would be some 200 writes.
  EXPECT_LE(out->writes.size(), 5u);

  // Refused while the body arrives, and refused only when the last bytes go out after the transfer.
  struct row {
    std::string path;
    std::size_t size, refuse_from;
  };
  for (const row& c : {row{"/mid", 3u << 20, 1u << 20}, row{"/small", 100, 50}}) {
    SCOPED_TRACE(c.path);
    server().expect(request("GET", c.path), reply(200, {}, bytes_of(c.size)));
    out = std::make_shared<RecordingStream>(c.refuse_from);
    r = curl().Get(wide(server().url(c.path)), {}, {}, {}, out);
    EXPECT_EQ(std::make_tuple(r.ok, r.error), std::make_tuple(false, 12023u));
    EXPECT_FALSE(out->writes.empty());
  }
}

}  // namespace
