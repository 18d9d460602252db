// The download wrapper against an ordinary server nobody here wrote (Debian's nginx): a resume with ranges off
// (over HTTP and over HTTPS with HTTP/2), a resume after a kill with ranges on, and a redirect to another host
// name the machine resolves (over both transports).
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/download/tests/http_get_fixture.h"
#include "tools/sign/host_files.h"
#include "tests/support/hard_kill.h"
#include "tests/support/network/nginx_server.h"
#include "tests/support/program_output.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::testing::download;
using plx::testing::net::nginx_options;
using plx::testing::net::nginx_server;

class HttpGetNginx : public HttpGet {
 protected:
  void SetUp() override {
    HttpGet::SetUp();
    ASSERT_FALSE(nginx_server::program().empty()) << "nginx is missing: run scripts/install-deps";
    std::filesystem::create_directories(root() / "repo");
  }
  std::filesystem::path root() const { return machine().host_c("Srv"); }
  nginx_options options() const {
    nginx_options o;
    o.folder = machine().host_c("Nginx");
    o.root = root();
    return o;
  }
  // A signed file of `size` bytes of text, published as /repo/file.bin.
  bytes publish(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    const bytes file = signed_form(text);
    plx::sign::write_all((root() / "repo" / "file.bin").string(), file);
    return file;
  }
  static void seed_partial(const bytes& file, std::size_t length) {
    plx::files::set_file_content(DldWrapper::PartialName(k_target), file.data(), length,
                                 plx::files::content_create_always);
  }
};

// nginx logs a request once its answer has gone, which may be a moment after the client has it all.
std::vector<plx::testing::net::nginx_request> requests_once(const nginx_server& nginx, std::size_t count) {
  for (int i = 0; i < 1500 && nginx.requests().size() < count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return nginx.requests();
}

std::uint64_t size_on_disk(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

TEST_F(HttpGetNginx, AResumeWithRangesOffGetsTheWholeFileInOneRequest) {
  const bytes file = publish(64 * 1024);
  nginx_options o = options();
  o.ranges = false;
  nginx_server nginx(o);
  write_urls({nginx.url("/repo")});
  // What a cut download left.
  seed_partial(file, 10000);
  auto w = wrapper(DldWrapper::kCurlIPv4);

  ASSERT_EQ(w->HttpGet(L"file.bin", k_target, true, 0, false, signature_of(file), file.size()), 0u) << all_lines();
  EXPECT_EQ(content_of(k_target), file);
  const auto seen = requests_once(nginx, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].status, 200);
  EXPECT_EQ(seen[0].range, "bytes=10000-");
  EXPECT_EQ(seen[0].body_bytes, file.size());
}

// Over HTTPS from a server that offers HTTP/2: the TLS type still asks for HTTP/1.1 (its transport always does)
// and gets it, a whole download, then a resume with ranges on and off.
TEST_F(HttpGetNginx, OverHttpsAndHttp2AWholeDownloadAndResumesWithRangesOnAndOff) {
  const bytes file = publish(64 * 1024);
  for (const bool ranges : {true, false}) {
    SCOPED_TRACE(ranges ? "ranges on" : "ranges off");
    nginx_options o = options();
    o.folder = machine().host_c(ranges ? "Nginx-ranges" : "Nginx-whole");  // a log of its own
    o.tls = true;
    o.ranges = ranges;
    nginx_server nginx(o);
    ASSERT_EQ(nginx.url("/repo").rfind("https://", 0), 0u);
    write_urls({nginx.url("/repo")});
    DeleteFileW(k_target);
    auto w = wrapper(DldWrapper::kCurlIPv4Ssl);
    ASSERT_EQ(w->HttpGet(L"file.bin", k_target, false, 0, false, signature_of(file), file.size()), 0u)
        << all_lines();
    EXPECT_EQ(content_of(k_target), file);

    DeleteFileW(k_target);
    seed_partial(file, 10000);
    ASSERT_EQ(w->HttpGet(L"file.bin", k_target, true, 0, false, signature_of(file), file.size()), 0u)
        << all_lines();
    EXPECT_EQ(content_of(k_target), file);

    const auto seen = requests_once(nginx, 2);
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& r : seen) EXPECT_EQ(r.protocol, "HTTP/1.1");
    EXPECT_EQ(seen[0].status, 200);
    EXPECT_EQ(seen[0].range, "-");
    EXPECT_EQ(seen[1].range, "bytes=10000-");
    EXPECT_EQ(seen[1].status, ranges ? 206 : 200);
    EXPECT_EQ(seen[1].body_bytes, ranges ? file.size() - 10000 : file.size());
  }
}

TEST_F(HttpGetNginx, AResumeAfterAKillFetchesOnlyTheRest) {
  plx::testing::install_peer(machine().host_c("Program Files/Test/getter.exe"), "net_http_get_peer");
  const bytes file = publish(2 << 20);
  nginx_options o = options();
  o.rate = 256 * 1024;  // about eight seconds for the whole file: the kill falls inside it
  nginx_server nginx(o);
  write_urls({nginx.url("/repo")});

  const PROCESS_INFORMATION child =
      plx::testing::start_program(L"\"C:\\Program Files\\Test\\getter.exe\" C:\\Defs\\servers.def C:\\Data\\file.bin");
  ASSERT_NE(child.hProcess, nullptr);
  const std::wstring partial = DldWrapper::PartialName(k_target);
  for (int i = 0; i < 6000 && size_on_disk(partial) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(WaitForSingleObject(child.hProcess, 0), DWORD(WAIT_TIMEOUT)) << "the download ended before the kill";
  ASSERT_TRUE(plx::testing::kill_hard(child.hProcess));
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  const std::uint64_t kept = size_on_disk(partial);
  ASSERT_GT(kept, 0u);
  ASSERT_LT(kept, file.size());

  auto w = wrapper(DldWrapper::kCurlIPv4);
  ASSERT_EQ(w->HttpGet(L"file.bin", k_target, true, 0, false, signature_of(file), file.size()), 0u) << all_lines();
  EXPECT_EQ(content_of(k_target), file);
  // The killed request is logged by nginx when its connection goes; the rerun's is the one with a range.
  const auto seen = requests_once(nginx, 2);
  ASSERT_EQ(seen.size(), 2u);
  const auto resumed = std::find_if(seen.begin(), seen.end(), [](const auto& r) { return r.range != "-"; });
  ASSERT_NE(resumed, seen.end());
  EXPECT_EQ(resumed->status, 206);
  EXPECT_EQ(resumed->range, "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(resumed->body_bytes, file.size() - kept);
}

// Over both transports: the redirected request goes where the machine resolves the new host and names that host.
TEST_F(HttpGetNginx, ARedirectToAnotherHostNameTheMachineResolvesIsFollowed) {
  dns().add_a("other.dorad.test", "127.0.0.1");
  const bytes file = publish(30000);
  for (const auto type : {DldWrapper::kCurlIPv4, DldWrapper::kWinHttpIPv4}) {
    const std::string transport = type == DldWrapper::kCurlIPv4 ? "libcurl" : "WinHTTP";
    SCOPED_TRACE(transport);
    DeleteFileW(k_target);
    nginx_options o = options();
    o.folder = machine().host_c("Nginx-" + transport);  // a log of its own
    o.redirect_from = "repo/moved.bin";
    o.redirect_host = "other.dorad.test";
    o.redirect_to = "repo/file.bin";
    nginx_server nginx(o);
    write_urls({nginx.url("/repo")});
    auto w = wrapper(type);

    ASSERT_EQ(w->HttpGet(L"moved.bin", k_target, false, 0, false, signature_of(file)), 0u) << all_lines();
    EXPECT_EQ(content_of(k_target), file);
    const auto seen = requests_once(nginx, 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/repo/moved.bin");
    EXPECT_EQ(seen[0].status, 302);
    EXPECT_EQ(seen[1].path, "/repo/file.bin");
    EXPECT_EQ(seen[1].host, "other.dorad.test");
    EXPECT_EQ(seen[1].status, 200);
  }
}

}  // namespace
