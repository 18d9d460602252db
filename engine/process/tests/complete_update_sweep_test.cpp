// Kill-anywhere sweep of the post-update list's merge: a peer performs an update with one deferred action
// over an existing CompleteUpdate.xml and is killed right before its K-th change, for every K it has; the
// file is then the old list or the merged one, never torn or empty.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "tests/support/host_peer.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

constexpr const wchar_t* kList = L"C:\\P\\setup\\CompleteUpdate.xml";
const std::string kOld =
    "<?xml version=\"1.0\"?>\n<actions>\n\t<action-list part=\"vps\">\n\t\t<create-directory order=\"2\">\n"
    "\t\t\t<path>C:\\old</path>\n\t\t</create-directory>\n\t</action-list>\n</actions>\n";

class CompleteUpdateSweep : public plx::testing::machine_test {
 protected:
  // The old list in place, then one run of the peer; its wait status.
  int Run(const std::vector<std::string>& env) {
    files::create_directories(L"C:\\P\\setup");
    files::delete_file(std::wstring(kList) + L".tmp", 1);
    files::set_file_content(kList, kOld.data(), kOld.size(), files::content_create_always);
    return plx::testing::wait_host_peer(plx::testing::start_host_peer("complete_update_peer", {}, env));
  }
  static std::string List() {
    const auto bytes = files::get_file_content(kList);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(CompleteUpdateSweep, EveryKillLeavesTheOldListOrTheMergedOne) {
  const std::string log =
      (std::filesystem::temp_directory_path() / ("plx-changes-" + std::to_string(::getpid()) + "-cu.log")).string();
  std::filesystem::remove(log);
  const int counted = Run({"DORAD_CHANGE_LOG=" + log});
  ASSERT_TRUE(WIFEXITED(counted) && WEXITSTATUS(counted) == 0) << counted;
  const std::string merged = List();
  ASSERT_NE(merged.find("C:\\new"), std::string::npos);
  ASSERT_NE(merged.find("C:\\old"), std::string::npos);
  std::vector<std::string> changes;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) changes.push_back(line);
  }
  std::filesystem::remove(log);
  ASSERT_FALSE(changes.empty());

  for (std::size_t k = 1; k <= changes.size(); ++k) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes.size()) + ": " +
                 changes[k - 1]);
    const int status = Run({"DORAD_CRASH_AT=" + std::to_string(k)});
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::string now = List();
    EXPECT_TRUE(now == kOld || now == merged) << now;
  }
}

}  // namespace
}  // namespace plx::mervik
