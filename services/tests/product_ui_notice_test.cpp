// The UI notice through the blocker's stand-in, which records the command line and session it got.
#include "services/product_ui_notice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::services {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kBlocker = L"C:\\Program Files\\Dorad\\haltrun.exe";

Json::Value Session(DWORD id, const char* user) {
  Json::Value s;
  s["id"] = id;
  s["user"] = user;
  return s;
}

// The engine as LocalSystem, the profile's user in session 1 and Anna in session 2.
class ProductUiNoticeTest : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.elevated = false;
    p.document["run_as"] = "system";
    Json::Value anna;
    anna["name"] = "Anna";
    anna["sid"] = "S-1-5-21-3623811015-3361044348-30300820-1002";
    p.document["accounts"].append(anna);
    p.document["sessions"].append(Session(1, "User"));
    p.document["sessions"].append(Session(2, "Anna"));
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    const fs::path target = machine().host_c("Program Files/Dorad/haltrun.exe");
    fs::create_directories(target.parent_path());
    fs::copy_file(PLX_TEST_BLOCKER_PEER, target);
    recorded_ = CreateSemaphoreW(nullptr, 0, 64, L"Global\\blocker-recorded");
    ASSERT_NE(recorded_, nullptr);
  }
  void TearDown() override {
    if (recorded_) CloseHandle(recorded_);
    machine_test::TearDown();
  }

  // Session to command line of every blocker that ran, once `count` have recorded themselves.
  std::map<DWORD, std::string> Await(int count) {
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(WaitForSingleObject(recorded_, 60000), WAIT_OBJECT_0) << "blocker " << i + 1 << " never ran";
    }
    std::map<DWORD, std::string> records;
    for (const auto& entry : fs::directory_iterator(machine().host_c("blockers"))) {
      std::ifstream in(entry.path());
      std::string command_line;
      DWORD session = 0;
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("cmdline=", 0) == 0) command_line = line.substr(8);
        if (line.rfind("session=", 0) == 0) session = static_cast<DWORD>(std::stoul(line.substr(8)));
      }
      records[session] = command_line;
    }
    return records;
  }

  HANDLE recorded_ = nullptr;
};

TEST(ProductUiNoticeArguments, AreTheCodeAndTheEditionsInDecimal) {
  EXPECT_EQ(ProductUiNoticeArguments(1, 3085), L"notify_ui 1 3085");
  EXPECT_EQ(ProductUiNoticeArguments(2, 0), L"notify_ui 2 0");
  EXPECT_EQ(ProductUiNoticeArguments(0, 65535), L"notify_ui 0 65535");
}

TEST_F(ProductUiNoticeTest, TheBlockerStartsInEveryUserSessionWithTheNotice) {
  NotifyProductUi(kBlocker, 1, 3085);
  const std::map<DWORD, std::string> records = Await(2);
  const std::string expected = "\"C:\\Program Files\\Dorad\\haltrun.exe\" notify_ui 1 3085";
  EXPECT_EQ(records, (std::map<DWORD, std::string>{{1, expected}, {2, expected}}));
}

TEST_F(ProductUiNoticeTest, AMissingBlockerStartsNothingAndThrowsNothing) {
  EXPECT_NO_THROW(NotifyProductUi(L"C:\\Program Files\\Dorad\\absent.exe", 2, 3084));
  EXPECT_FALSE(fs::exists(machine().host_c("blockers")));
}

}  // namespace
}  // namespace plx::services
