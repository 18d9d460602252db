// The UI notice through the blocker's stand-in beside the running executable, which records the command line
// and session it got: in this session, and under LocalSystem once in each user session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/log/tests/recording_logger.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "services/connector/dorad_connector.h"
#include "services/connector/tests/connector_log.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::services {
namespace {

namespace fs = std::filesystem;

constexpr char kExpected[] = "\"C:\\Program Files\\Dorad\\haltrun.exe\" notify_ui 1 513";

using connector::testing::Logged;

Json::Value Session(DWORD id, const char* user) {
  Json::Value s;
  s["id"] = id;
  s["user"] = user;
  return s;
}

// The engine runs as C:\Program Files\Dorad\mervik.exe, with the blocker beside it.
class RefreshUi : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    ::setenv("DORAD_IMAGE_PATH", "C:\\Program Files\\Dorad\\mervik.exe", 1);
    machine_test::SetUp();
    const fs::path target = machine().host_c("Program Files/Dorad/haltrun.exe");
    fs::create_directories(target.parent_path());
    fs::copy_file(PLX_TEST_BLOCKER_PEER, target);
    recorded_ = CreateSemaphoreW(nullptr, 0, 64, L"Global\\blocker-recorded");
    ASSERT_NE(recorded_, nullptr);
    connector_ = DoradConnector::Create(L"C:\\Program Files\\Dorad", L"C:\\ProgramData\\Dorad", 1);
    ASSERT_NE(connector_, nullptr);
    log::testing::calls().clear();
  }
  void TearDown() override {
    if (connector_) DoradConnector::Release();
    // A blocker left hanging goes before its machine.
    for (const auto& [session, pid] : pids_) {
      if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        TerminateProcess(p, 0);
        WaitForSingleObject(p, INFINITE);
        CloseHandle(p);
      }
    }
    if (recorded_) CloseHandle(recorded_);
    machine_test::TearDown();
    ::unsetenv("DORAD_IMAGE_PATH");
  }

  // Session to command line of every blocker that recorded itself, once `count` have.
  std::map<DWORD, std::string> Records(int count) {
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(WaitForSingleObject(recorded_, INFINITE), WAIT_OBJECT_0) << "blocker " << i + 1 << " never ran";
    }
    std::map<DWORD, std::string> records;
    if (!fs::exists(machine().host_c("blockers"))) return records;
    for (const auto& entry : fs::directory_iterator(machine().host_c("blockers"))) {
      std::ifstream in(entry.path());
      std::string command_line;
      DWORD session = 0;
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("cmdline=", 0) == 0) command_line = line.substr(8);
        if (line.rfind("session=", 0) == 0) session = static_cast<DWORD>(std::stoul(line.substr(8)));
      }
      records[session] = command_line;
      pids_[session] = static_cast<DWORD>(std::stoul(entry.path().stem().string()));
    }
    return records;
  }

  HANDLE recorded_ = nullptr;
  DoradConnector* connector_ = nullptr;
  std::map<DWORD, DWORD> pids_;
};

TEST_F(RefreshUi, InThisSessionTheBlockerIsStartedAndItsExitCodeLogged) {
  connector_->RefreshUi(1, 513);

  EXPECT_EQ(Records(1), (std::map<DWORD, std::string>{{1, kExpected}}));
  // The stand-in given no engine process ends with 4 (well within the ten seconds of the wait).
  EXPECT_EQ(Logged(log::level::notice, std::string("RefreshUi: '") + kExpected + "' successfully created, return code 4"),
            1u);
}

TEST_F(RefreshUi, AMissingBlockerIsLoggedAndThrowsNothing) {
  fs::remove(machine().host_c("Program Files/Dorad/haltrun.exe"));
  EXPECT_NO_THROW(connector_->RefreshUi(2, 3084));
  EXPECT_TRUE(Records(0).empty());
  EXPECT_EQ(Logged(log::level::error, "RefreshUi: unable to run process ("), 1u);
}

// The engine as LocalSystem, the profile's user in session 1 and Anna in session 2.
class RefreshUiAsService : public RefreshUi {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = RefreshUi::profile();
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
};

TEST_F(RefreshUiAsService, TheBlockerStartsOnceInEachUserSession) {
  connector_->RefreshUi(1, 513);
  EXPECT_EQ(Records(2), (std::map<DWORD, std::string>{{1, kExpected}, {2, kExpected}}));
  EXPECT_EQ(Logged(log::level::notice, "successfully created for user"), 2u);
}

// Machine seconds pass a hundred times faster, so that the ten seconds end in a moment.
class RefreshUiAsServiceScaled : public RefreshUiAsService {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = RefreshUiAsService::profile();
    p.time_scale = 100;
    return p;
  }
};

TEST_F(RefreshUiAsServiceScaled, ABlockerThatHangsHoldsTheRunTenSecondsThenTheNextSessionGetsItsTurn) {
  std::ofstream(machine().host_c("blocker-hang.1")).put('1');
  const ULONGLONG before = GetTickCount64();
  connector_->RefreshUi(1, 513);
  EXPECT_GE(GetTickCount64() - before, 10000u);
  EXPECT_EQ(Records(2), (std::map<DWORD, std::string>{{1, kExpected}, {2, kExpected}}));
  // Session 1's blocker never ends; session 2's may outlast a hundredth of the time as well.
  EXPECT_GE(Logged(log::level::warning, "still runs after 10000 ms, going on with the next session"), 1u);
}

}  // namespace
}  // namespace plx::services
