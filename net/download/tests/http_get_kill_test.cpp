#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "net/download/tests/http_get_fixture.h"
#include "tests/support/hard_kill.h"
#include "tests/support/program_output.h"

namespace {

using namespace plx::testing::download;

std::uint64_t size_on_disk(const wchar_t* path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return 0;
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

class HttpGetKilled : public HttpGet {
 protected:
  void SetUp() override {
    HttpGet::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Test/getter.exe"), "net_http_get_peer");
  }
};

TEST_F(HttpGetKilled, AProcessKilledMidDownloadResumesWithTheRestOnly) {
  std::string text(2 << 20, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  const bytes file = signed_form(text);
  answer slow = body(file);
  slow.bytes_per_second = 256 * 1024;  // about eight seconds for the whole file: the kill falls inside it
  expectation first = get("/repo/file.bin");
  first.absent = {"Range"};
  server().expect(first, slow);
  write_urls({server().url("/repo")});
  const std::string old_copy = "the previous copy";
  plx::files::set_file_content(k_target, old_copy.data(), old_copy.size(), plx::files::content_create_always);
  const std::wstring partial = DldWrapper::PartialName(k_target);

  const PROCESS_INFORMATION child =
      plx::testing::start_program(L"\"C:\\Program Files\\Test\\getter.exe\" C:\\Defs\\servers.def C:\\Data\\file.bin");
  ASSERT_NE(child.hProcess, nullptr);
  ASSERT_TRUE(server().wait_for_requests(1, 120000));
  // The body comes at the server's pace, eight seconds of real time: once bytes are on disk, the child is in
  // the middle of it.
  for (int i = 0; i < 6000 && size_on_disk(partial.c_str()) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(WaitForSingleObject(child.hProcess, 0), DWORD(WAIT_TIMEOUT)) << "the download ended before the kill";
  ASSERT_TRUE(plx::testing::kill_hard(child.hProcess));
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  // The partial file is as long as what arrived (no presized tail of zeros), and the target is untouched.
  const std::uint64_t kept = size_on_disk(partial.c_str());
  ASSERT_GT(kept, 0u);
  ASSERT_LT(kept, file.size());
  const bytes arrived = content_of(partial);
  EXPECT_TRUE(std::equal(arrived.begin(), arrived.end(), file.begin()));
  EXPECT_EQ(str(content_of(k_target)), old_copy);

  // The rerun asks for the rest only, and what it then holds verifies.
  expectation resumed = get("/repo/file.bin");
  resumed.required = {{"Range", "bytes=" + std::to_string(kept) + "-"}};
  server().expect(resumed, body(file));
  auto w = wrapper(DldWrapper::kCurlIPv4);
  ASSERT_EQ(w->HttpGet(L"file.bin", k_target, true, 0, false, {}), 0u) << all_lines();
  EXPECT_TRUE(content_of(k_target) == file);
  EXPECT_FALSE(exists(partial));
  EXPECT_EQ(server().requests().size(), 2u);
}

}  // namespace
