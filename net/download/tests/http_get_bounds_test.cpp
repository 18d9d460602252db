// The download wrapper against hostile answers: bodies past their bound, bodies at a crawl, refused and cut
// downloads (the previous copy stays whole), a resume that a server without ranges answers whole, and a kill
// at every change of a download.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "net/download/tests/http_get_fixture.h"
#include "tests/support/host_peer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::testing::download;
using plx::downloader::DldWrapper;
using plx::testing::net::answer;

const std::string k_old_copy = "the previous copy, whole";

// Only `kept` of the plain types serves: the chain then runs it twice (its second round) and ends.
void keep_only(DldWrapper& w, DldWrapper::DownloadType kept) {
  const std::pair<DldWrapper::DownloadType, const wchar_t*> names[] = {
      {DldWrapper::kCurlIPv4, L"Dwn_Curl_IPv4"},      {DldWrapper::kWinHttpIPv4, L"Dwn_WinHttp_IPv4"},
      {DldWrapper::kCurlIPv6, L"Dwn_Curl_IPv6"},      {DldWrapper::kWinHttpIPv6, L"Dwn_WinHttp_IPv6"},
      {DldWrapper::kCurlIPv4Ssl, L"Dwn_Curl_IPv4_ssl"}, {DldWrapper::kCurlIPv6Ssl, L"Dwn_Curl_IPv6_ssl"}};
  for (const auto& [type, name] : names) {
    if (type != kept) w.ignoredTypes.insert(name);
  }
}

std::string gzipped(const bytes& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class HttpGetBounds : public HttpGet {
 protected:
  void SetUp() override {
    HttpGet::SetUp();
    write_urls({server().url("/repo")});
    plx::files::set_file_content(k_target, k_old_copy.data(), k_old_copy.size(), plx::files::content_create_always);
  }
  std::unique_ptr<DldWrapper> only(DldWrapper::DownloadType type) {
    auto w = wrapper(type);
    keep_only(*w, type);
    return w;
  }
  void expect_previous_copy_whole() {
    EXPECT_EQ(str(content_of(k_target)), k_old_copy);
    EXPECT_FALSE(exists(DldWrapper::PartialName(k_target)));
  }
};

// Endless bodies, announced or not, stop at the bound: the signed size when there is one, else the fixed
// limit of files without a known size. Over both transports, and the previous copy stays.
TEST_F(HttpGetBounds, ABodyStopsAtItsBoundOverBothTransports) {
  const bytes file = signed_form(std::string(3000, 'b'));
  struct Case {
    const char* name;
    std::uint64_t known_size;
    unsigned long long filler_to;
    bool no_length;
  };
  const Case cases[] = {
      {"no known size, 1 GiB announced", 0, 1ull << 30, false},
      {"no known size, no length", 0, 1ull << 30, true},
      {"a known size, 16 GiB announced", file.size(), 16ull << 30, false},
  };
  constexpr std::uint64_t k_limit = 256 * 1024;
  int n = 0;
  for (const auto type : {DldWrapper::kCurlIPv4, DldWrapper::kWinHttpIPv4}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
      const std::string name = std::to_string(++n) + "/file.bin";
      answer endless = body(file);
      endless.filler_to = c.filler_to;
      endless.no_length = c.no_length;
      const std::size_t before = server().requests().size();
      server().expect(get("/repo/" + name, -1), endless);
      auto w = only(type);
      w->bounds.unknownSize = k_limit;
      const std::uint64_t bound = c.known_size ? c.known_size : k_limit;

      EXPECT_NE(w->HttpGet(plx::platform::from_utf8(name), k_target, false, 0, false, {}, c.known_size), 0u);
      const std::size_t attempts = server().requests().size() - before;
      EXPECT_GE(attempts, 1u);
      EXPECT_LE(w->statistics.bytes, attempts * bound);
      EXPECT_TRUE(logged("HttpGet: '" + name + "' was stopped at its bound of " + std::to_string(bound) + " bytes"))
          << all_lines();
      expect_previous_copy_whole();
      plx::log::testing::calls().clear();
    }
  }
}

// The bounds are settings of the product's key: a value of the right type and not zero replaces the default,
// any other keeps it; a wrapper made after the settings downloads within them.
TEST_F(HttpGetBounds, TheBoundsComeFromTheProductKey) {
  const DldWrapper::Bounds defaults;
  struct Value {
    const wchar_t* name;
    DWORD type;
    std::uint64_t data;
  };
  struct Case {
    const char* name;
    std::vector<Value> values;
    DldWrapper::Bounds expected;
  };
  const std::vector<Case> cases = {
      {"none", {}, defaults},
      {"all three",
       {{L"Mervik_DownloadSizeLimit", REG_QWORD, 1000}, {L"Mervik_DownloadFloorRate", REG_DWORD, 77},
        {L"Mervik_DownloadMargin", REG_DWORD, 1234}},
       {1000, 77, 1234, defaults.runMs}},
      {"zeros", {{L"Mervik_DownloadSizeLimit", REG_QWORD, 0}, {L"Mervik_DownloadFloorRate", REG_DWORD, 0}}, defaults},
      {"other types",
       {{L"Mervik_DownloadSizeLimit", REG_DWORD, 1000}, {L"Mervik_DownloadFloorRate", REG_QWORD, 77}},
       defaults},
  };
  const wchar_t k_key[] = L"SOFTWARE\\Dorad Software\\Dorad";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, k_key);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, k_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    for (const Value& v : c.values) {
      const DWORD bytes = v.type == REG_QWORD ? 8 : 4;
      ASSERT_EQ(RegSetValueExW(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(&v.data), bytes), 0);
    }
    RegCloseKey(key);
    const DldWrapper w(hub_.get());
    EXPECT_EQ(w.bounds.unknownSize, c.expected.unknownSize);
    EXPECT_EQ(w.bounds.floorRate, c.expected.floorRate);
    EXPECT_EQ(w.bounds.marginMs, c.expected.marginMs);
    EXPECT_EQ(w.bounds.runMs, c.expected.runMs);
  }

  // The last settings left the defaults; a limit of 1000 bytes stops an endless description there.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, k_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
  const std::uint64_t limit = 1000;
  ASSERT_EQ(RegSetValueExW(key, L"Mervik_DownloadSizeLimit", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&limit), 8),
            0);
  RegCloseKey(key);
  answer endless = body(signed_form(std::string(3000, 'd')));
  endless.filler_to = 1ull << 30;
  server().expect(get("/repo/limit/file.bin", -1), endless);
  auto w = only(DldWrapper::kCurlIPv4);
  EXPECT_NE(w->HttpGet(L"limit/file.bin", k_target, false, 0, false, {}), 0u);
  EXPECT_TRUE(logged("HttpGet: 'limit/file.bin' was stopped at its bound of 1000 bytes")) << all_lines();
  expect_previous_copy_whole();
}

// Refused and interrupted downloads of a file that has a previous copy: it stays as it was, and nothing of
// the attempt is left beside it.
TEST_F(HttpGetBounds, ARefusedOrInterruptedDownloadKeepsThePreviousCopy) {
  const bytes file = signed_form(std::string(5000, 'p'));
  struct Case {
    const char* name;
    answer a;
    const char* logged_line;  // empty: none asked for
  };
  answer corrupt = body(file);
  corrupt.corrupt_at = 100;
  answer cut = body(file);
  cut.close_after = 2000;
  answer missing;
  missing.status = 404;
  answer encoded;
  encoded.body = gzipped(file);
  encoded.headers = {{"Content-Encoding", "gzip"}};
  const Case cases[] = {
      {"a wrong byte", corrupt, ""},
      {"cut after 2000 bytes", cut, ""},
      {"404", missing, ""},
      {"compressed unasked", encoded, " came encoded ('gzip') though no encoding was asked for"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::to_string(++n) + "/file.bin";
    server().expect(get("/repo/" + name, -1), c.a);
    auto w = only(DldWrapper::kCurlIPv4);
    EXPECT_NE(w->HttpGet(plx::platform::from_utf8(name), k_target, false, 0, false, {}), 0u);
    expect_previous_copy_whole();
    if (*c.logged_line) {
      EXPECT_TRUE(logged("HttpGet: '" + name + "'" + c.logged_line)) << all_lines();
    }
    plx::log::testing::calls().clear();
  }
  // The cut body is no success of the transport either.
  for (const auto& line : plx::log::testing::calls_snapshot())
    EXPECT_EQ(line.text.find("was successfully downloaded"), std::string::npos) << line.text;
}

// A body at 20 bytes a second that never ends: the transfer's deadline ends the first attempt and the run's
// deadline the chain, over both transports.
TEST_F(HttpGetBounds, ACrawlingBodyEndsAtTheDeadlines) {
  const bytes file = signed_form(std::string(329, 's'));
  int n = 0;
  for (const auto type : {DldWrapper::kCurlIPv4, DldWrapper::kWinHttpIPv4}) {
    SCOPED_TRACE(type);
    const std::string name = std::to_string(++n) + "/file.bin";
    answer crawl = body(file);
    crawl.filler_to = 1ull << 30;
    crawl.bytes_per_second = 20;
    server().expect(get("/repo/" + name, -1), crawl);
    auto w = only(type);
    w->bounds.marginMs = 1000;
    w->bounds.runMs = 1500;

    const std::wstring path = plx::platform::from_utf8(name);
    EXPECT_NE(w->HttpGet(path, k_target, false, 0, false, {}), 0u);
    EXPECT_TRUE(logged("HttpGet: the downloads of this run passed their deadline before '" + name + "'"))
        << all_lines();
    // Once the run's deadline has passed, no further download starts.
    const std::size_t seen = server().requests().size();
    EXPECT_NE(w->HttpGet(path, k_target, false, 0, false, {}), 0u);
    EXPECT_EQ(server().requests().size(), seen);
    expect_previous_copy_whole();
    plx::log::testing::calls().clear();
  }
}

// A server without ranges answers a resume with 200 and the whole file: the partial file starts over and the
// download goes on in the same transfer.
TEST_F(HttpGetBounds, AResumeAnsweredWholeRestartsTheFileAndSucceeds) {
  const bytes file = signed_form(std::string(6000, 'w'));
  answer whole = body(file);
  whole.range = answer::range_mode::ignore;
  expectation resumed = get("/repo/file.bin");
  resumed.required = {{"Range", "bytes=1000-"}};
  server().expect(resumed, whole);
  const std::string stale(1000, 's');
  plx::files::set_file_content(DldWrapper::PartialName(k_target), stale.data(), stale.size(),
                               plx::files::content_create_always);
  auto w = wrapper(DldWrapper::kCurlIPv4);

  ASSERT_EQ(w->HttpGet(L"file.bin", k_target, true, 0, false, signature_of(file), file.size()), 0u) << all_lines();
  EXPECT_EQ(content_of(k_target), file);
  EXPECT_FALSE(exists(DldWrapper::PartialName(k_target)));
  EXPECT_EQ(server().requests().size(), 1u);
}

// A kill before any change of a download leaves the previous copy whole; the next run then completes it
// and leaves nothing beside it.
TEST_F(HttpGetBounds, AKillAtAnyChangeOfADownloadKeepsThePreviousCopy) {
  std::string text(200 * 1024, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (i * 13 + i / 512) % 26);
  const bytes file = signed_form(text);
  server().expect(get("/repo/file.bin", -1), body(file));
  const std::vector<std::string> args = {"C:\\Defs\\servers.def", "C:\\Data\\file.bin"};
  const std::string log = ::testing::TempDir() + "plx-get-changes-" + std::to_string(::getpid()) + ".log";
  std::remove(log.c_str());
  const int counted =
      plx::testing::wait_host_peer(plx::testing::start_host_peer("net_http_get_peer", args, {"DORAD_CHANGE_LOG=" + log}));
  ASSERT_TRUE(WIFEXITED(counted) && WEXITSTATUS(counted) == 0) << counted;
  ASSERT_EQ(content_of(k_target), file);
  std::vector<std::string> changes;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) changes.push_back(line);
  }
  std::remove(log.c_str());
  ASSERT_GE(changes.size(), 2u);

  for (std::size_t k = 1; k <= changes.size(); ++k) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes.size()) + ": " +
                 changes[k - 1]);
    plx::files::set_file_content(k_target, k_old_copy.data(), k_old_copy.size(), plx::files::content_create_always);
    const int killed = plx::testing::wait_host_peer(
        plx::testing::start_host_peer("net_http_get_peer", args, {"DORAD_CRASH_AT=" + std::to_string(k)}));
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    const std::string held = str(content_of(k_target));
    EXPECT_TRUE(held == k_old_copy || held == str(file)) << held.size() << " bytes";

    const int again = plx::testing::wait_host_peer(plx::testing::start_host_peer("net_http_get_peer", args));
    EXPECT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << again;
    EXPECT_EQ(content_of(k_target), file);
    EXPECT_FALSE(exists(DldWrapper::PartialName(k_target)));
  }
}

}  // namespace
