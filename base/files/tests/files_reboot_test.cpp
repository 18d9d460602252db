// Deletions scheduled for the next boot, performed by the machine's restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/tests/files_fixture.h"
#include "platform/registry/registry.h"

namespace plx::files {
namespace {

class DeleteOnReboot : public testing::files_test {
 protected:
  // The pending operations' sources, in boot order.
  static std::vector<std::wstring> pending_deletions() {
    const wchar_t* key = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    DWORD size = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS) {
      return {};
    }
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    RegGetValueW(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, text.data(),
                 &size);
    // Pairs of source and target; a deletion's target is the empty string.
    std::vector<std::wstring> items;
    std::wstring current;
    for (std::size_t i = 0; i < size / sizeof(wchar_t); ++i) {
      if (text[i] != L'\0') {
        current.push_back(text[i]);
      } else {
        items.push_back(current);
        current.clear();
      }
    }
    std::vector<std::wstring> sources;
    for (std::size_t i = 0; i + 1 < items.size() && !items[i].empty(); i += 2) {
      EXPECT_TRUE(items[i + 1].empty()) << "a deletion has no target";
      sources.push_back(items[i].substr(4));  // drop "\??\"
    }
    return sources;
  }
};

TEST_F(DeleteOnReboot, ATreeIsDeletedInOrderByTheRestart) {
  put("tree/a.txt");
  put("tree/sub/b.txt");
  put("outside/keep.txt");
  ASSERT_TRUE(testing::make_junction(work("tree/sub/link"), work("outside")));
  ASSERT_TRUE(delete_on_reboot(work("tree"), true));

  const auto order = pending_deletions();
  const auto at = [&](const std::wstring& p) { return std::find(order.begin(), order.end(), p) - order.begin(); };
  ASSERT_EQ(order.size(), 5u);  // a.txt, sub, sub\b.txt, sub\link and the tree itself; never outside\keep.txt
  EXPECT_LT(at(work("tree\\sub\\b.txt")), at(work("tree\\sub")));
  EXPECT_LT(at(work("tree\\sub\\link")), at(work("tree\\sub")));
  EXPECT_LT(at(work("tree\\sub")), at(work("tree")));
  EXPECT_EQ(order.back(), work("tree"));

  std::string output;
  ASSERT_EQ(testing::run_machine_tool("restart", &output), 0) << output;
  EXPECT_FALSE(directory_exists(work("tree")));
  EXPECT_TRUE(file_exists(work("outside/keep.txt")));
}

TEST_F(DeleteOnReboot, SingleFilesAndBadInput) {
  const std::wstring path = put("one.txt");
  EXPECT_TRUE(delete_on_reboot(path, false));
  EXPECT_FALSE(delete_on_reboot(L"", true));
  EXPECT_EQ(pending_deletions(), (std::vector<std::wstring>{path}));
  ASSERT_EQ(testing::run_machine_tool("restart"), 0);
  EXPECT_FALSE(file_exists(path));
}

class DeleteOnRebootUnelevated : public testing::files_test {
 protected:
  platform::machine_profile profile() const override {
    auto p = files_test::profile();
    p.elevated = false;
    return p;
  }
};

TEST_F(DeleteOnRebootUnelevated, SchedulingNeedsAnElevatedAdministrator) {
  EXPECT_FALSE(delete_on_reboot(put("x.txt"), false));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace plx::files
