#include "net/download/tests/http_get_fixture.h"

#include "base/files/folders.h"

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
