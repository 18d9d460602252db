#include "net/download/tests/http_get_fixture.h"

#include "base/files/folders/folders.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::testing::download;

std::vector<std::wstring> temporary_files() {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW((plx::files::get_temp_folder() + L"\\plx*.tmp").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(data.cFileName);
  while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

TEST_F(HttpGet, AMemoryDownloadGivesTheCheckedBytesAndLeavesNoTemporaryFile) {
  const bytes file = signed_form("<description/>\n");
  server().expect(get("/repo/d.xml"), body(file));
  answer missing;
  missing.status = 404;
  server().expect(get("/repo/gone.xml", -1), missing);
  write_servers(false);
  auto w = wrapper(DldWrapper::kCurlIPv4);

  bytes out;
  ASSERT_EQ(w->HttpGetToMemory(L"d.xml", out, true, 0, true, signature_of(file)), 0u) << all_lines();
  EXPECT_EQ(out, file);
  EXPECT_TRUE(temporary_files().empty());

  // A failure leaves the bytes as they were, and no file either.
  bytes kept = {1, 2, 3};
  const std::uint32_t code = w->HttpGetToMemory(L"gone.xml", kept, false, 0, false, {});
  EXPECT_EQ(code, 0xA404u) << all_lines();
  EXPECT_EQ(kept, (bytes{1, 2, 3}));
  EXPECT_TRUE(temporary_files().empty());
}

}  // namespace

namespace {

TEST_F(HttpGet, APostMapsItsStatusAndCountsItsBytes) {
  struct row {
    int status;
    std::uint32_t result;
    bool ok;
  };
  const bytes report = {'s', 't', 'a', 't', 's'};
  DldWrapper w(hub_.get());
  std::uint32_t bytes_ok = 0;
  for (const auto& r : {row{304, 0, true}, row{200, 0, true}, row{404, 0xA109, false}, row{503, 0xA107, false}}) {
    expectation e = get("/post/" + std::to_string(r.status));
    e.method = "POST";
    answer a;
    a.status = r.status;
    server().expect(e, a);
    std::uint32_t status = 0;
    std::vector<std::string> headers = {"X-Report: 1"};
    const std::uint32_t before = w.statistics.PostBytes;
    EXPECT_EQ(w.HttpPost(plx::platform::from_utf8(server().url(e.path)), report, &headers, &status), r.result)
        << r.status;
    EXPECT_EQ(status, static_cast<std::uint32_t>(r.status));
    EXPECT_EQ(w.statistics.PostBytes, before + report.size());
    if (r.ok) bytes_ok += static_cast<std::uint32_t>(report.size());
    EXPECT_EQ(w.statistics.PostBytesOK, bytes_ok) << r.status;
  }
  const auto seen = server().requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].body, "stats");
  EXPECT_EQ(seen[0].header("X-Report"), "1");
  EXPECT_EQ(w.statistics.PostFiles, 0u);

  expectation empty = get("/post/empty");
  empty.method = "POST";
  server().expect(empty, answer{});
  EXPECT_EQ(w.HttpPost(plx::platform::from_utf8(server().url("/post/empty")), {}, nullptr, nullptr), 0u);
  const auto last = server().requests().back();
  EXPECT_TRUE(last.body.empty());
  EXPECT_TRUE(last.header("Content-Length").empty() || last.header("Content-Length") == "0");

  hub_->cancel();
  EXPECT_EQ(w.HttpPost(plx::platform::from_utf8(server().url("/post/never")), report, nullptr, nullptr), 0xA104u);
  EXPECT_TRUE(logged("HttpPost: downloading cancelled by user."));
}

}  // namespace
