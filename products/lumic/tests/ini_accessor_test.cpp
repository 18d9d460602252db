// Careful INI access: missing files, files another process holds, signed files (and a tampered one), saves
// that create folders and leave no old bytes, the encoding kept, and the signature checked on the very bytes
// that are parsed while another writer keeps changing the file.
#include "products/lumic/ini_accessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/helpers/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "platform/base/errors.h"
#include "platform/files/file_find.h"
#include "platform/files/files.h"
#include "products/signed_footer/signed_footer.h"
#include "tests/support/file_holder.h"
#include "tests/support/machine_fixture.h"
#include "tools/sign/footer_signer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::lumic;
using plx::log::testing::calls_snapshot;
using bytes = std::vector<std::uint8_t>;

bytes text_of(const std::string& text) { return bytes(text.begin(), text.end()); }

bytes signed_ini(const std::string& text) {
  bytes file = text_of(text);
  plx::sign::sign_with_footer(file, {"2A", 5, false});
  return file;
}

std::size_t logged_count(const std::wstring& text) {
  const auto calls = calls_snapshot();
  return std::size_t(std::count_if(calls.begin(), calls.end(),
                                   [&](const auto& c) { return c.wide.find(text) != std::wstring::npos; }));
}

class IniAccessor : public plx::testing::scaled_machine_test {
 protected:
  void write(const bytes& content) { ASSERT_TRUE(accessor.save_content(content, path, {}).ok); }
  bytes content() { return plx::files::get_file_content(path); }

  ini_accessor accessor;
  const std::wstring path = L"C:\\ProgramData\\Dorad Software\\Lumic\\dorad-av\\lumic.ini";
};

TEST_F(IniAccessor, AMissingFileIsErrorTwoAndLoggedOnlyWhenAsked) {
  load_options quiet_missing;
  quiet_missing.missing_ok = true;
  const std::size_t before = calls_snapshot().size();
  const load_result missing = accessor.load(path, quiet_missing);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, 2u);
  EXPECT_FALSE(missing.ini);
  EXPECT_EQ(calls_snapshot().size(), before);
  EXPECT_EQ(accessor.load(path, {}).error, 2u);
  EXPECT_EQ(logged_count(L"Load ini:'" + path + L"' failed, file not exist"), 1u);
  ASSERT_TRUE(plx::files::create_directories(path + L".d"));
  EXPECT_EQ(accessor.load(path + L".d", quiet_missing).error, 2u);  // a folder is no file
}

TEST_F(IniAccessor, SavesCreateTheFolderReplaceTheWholeContentAndKeepTheEncoding) {
  write(text_of("[dorad-av]\ninstalled=1\nproduct-dir=A long folder name\n"));
  write(text_of("[x]\n"));
  EXPECT_EQ(content(), text_of("[x]\n"));

  plx::ini::ini_file utf16;
  const bytes image = {0xFF, 0xFE, '[', 0, 'a', 0, ']', 0, '\n', 0, 'k', 0, '=', 0, 'v', 0, '\n', 0};
  utf16.load_from_buffer(image);
  ASSERT_TRUE(accessor.save(utf16, path, {}).ok);
  const load_result loaded = accessor.load(path, {});
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.ini->find_section(L"a").get_string(L"k", L""), L"v");
  const bytes stored = content();
  EXPECT_EQ(bytes(stored.begin(), stored.begin() + 2), (bytes{0xFF, 0xFE}));
  EXPECT_EQ(*loaded.bytes, stored);
}

TEST_F(IniAccessor, ASaveReplacesTheFileByAWholeCopyAndLeavesNothingBeside) {
  write(text_of("[old]\r\nk=1\r\n"));
  // A reader that opened the file before the save keeps the whole old content: the new one is a copy renamed
  // over it, never bytes rewritten in place that a kill or a full disk would leave half done.
  const HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  write(text_of("[new]\r\nk=2\r\n"));
  EXPECT_EQ(plx::files::get_file_content(reader), text_of("[old]\r\nk=1\r\n"));
  CloseHandle(reader);
  EXPECT_EQ(content(), text_of("[new]\r\nk=2\r\n"));
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(L"C:\\ProgramData\\Dorad Software\\Lumic\\dorad-av\\*", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> names;
  do {
    if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..") names.push_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  EXPECT_EQ(names, std::vector<std::wstring>{L"lumic.ini"});
}

TEST_F(IniAccessor, ASignedFileLoadsAndOneChangedByteIsRefused) {
  const bytes file = signed_ini("[dorad-av]\r\ninstalled=1\r\n");
  write(file);
  load_options verified;
  verified.verify_signature = true;
  const load_result good = accessor.load(path, verified);
  ASSERT_TRUE(good.ok) << good.error;
  EXPECT_EQ(good.ini->find_section(L"dorad-av").get_int(L"installed", 0), 1);

  bytes tampered = file;
  tampered[13] = '0';  // installed=0
  write(tampered);
  const load_result refused = accessor.load(path, verified);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, 577u);
  EXPECT_FALSE(refused.ini);
  EXPECT_EQ(logged_count(L"Load ini:'" + path + L"' failed, invalid DSA"), 1u);
  // Without the check the same file loads.
  EXPECT_TRUE(accessor.load(path, {}).ok);
  write(text_of("[dorad-av]\r\ninstalled=1\r\n"));
  EXPECT_EQ(accessor.load(path, verified).error, 577u);
}

TEST_F(IniAccessor, AFileHeldWithoutSharingFailsAfterTheAttemptsWithTheSharingError) {
  write(text_of("[a]\n"));
  plx::testing::file_holder holder(machine().root(), "C:\\ProgramData\\Dorad Software\\Lumic\\dorad-av\\lumic.ini",
                                   GENERIC_READ, 0);
  ASSERT_EQ(holder.status(), "ready");
  const load_result held = accessor.load(path, {});
  EXPECT_FALSE(held.ok);
  EXPECT_EQ(held.error, DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(logged_count(L"Load ini:'" + path + L"' failed, err:32"), 3u);
  EXPECT_EQ(accessor.save_content(text_of("[b]\n"), path, {2, true, false}).error, DWORD(ERROR_SHARING_VIOLATION));

  // Without a limit the load goes on until the holder lets go.
  std::thread releaser([&] {
    while (logged_count(L"Load ini:'" + path + L"' failed, err:32") < 5) std::this_thread::yield();
    holder.release();
  });
  load_options unlimited;
  unlimited.attempts = -1;
  const load_result waited = accessor.load(path, unlimited);
  releaser.join();
  EXPECT_TRUE(waited.ok) << waited.error;
}

TEST_F(IniAccessor, TheVerifiedBytesAreTheParsedBytesWhileAnotherWriterChangesTheFile) {
  const bytes good = signed_ini("[dorad-av]\r\ninstalled=1\r\n");
  bytes forged = good;
  forged[13] = '7';
  write(good);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    ini_accessor other;
    for (bool flip = false; !stop; flip = !flip) other.save_content(flip ? forged : good, path, {});
  });
  load_options verified;
  verified.verify_signature = true;
  verified.quiet = true;
  for (int i = 0; i < 20; ++i) {
    const load_result loaded = accessor.load(path, verified);
    if (!loaded.ok) {
      EXPECT_EQ(loaded.error, 577u);
      continue;
    }
    EXPECT_EQ(*loaded.bytes, good);
    EXPECT_EQ(loaded.ini->find_section(L"dorad-av").get_int(L"installed", 0), 1);
  }
  stop = true;
  writer.join();
}

}  // namespace
