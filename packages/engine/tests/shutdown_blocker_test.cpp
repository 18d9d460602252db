// The shutdown blocker launcher with a test library that carries the blocker peer as FILE 54870: the program
// written beside the library and its command line, the engine's shutdown level while it runs, one blocker
// per session under a service account, and a Stop that ends only what the last Start started, through the
// handles kept from the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "packages/engine/shutdown_blocker.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kModule = L"C:\\Program Files\\Dorad\\Blocker.dll";
constexpr const char* kHaltrun = "Program Files/Dorad/haltrun.exe";
constexpr const char* kAnna = "S-1-5-21-3623811015-3361044348-30300820-1002";
constexpr DWORD kRecordWait = 60000;

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteHost(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct BlockerRecord {
  std::string command_line;
  DWORD session = 0;
};

class ShutdownBlockerTest : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    const fs::path target = machine().host_c("Program Files/Dorad/Blocker.dll");
    fs::create_directories(target.parent_path());
    fs::copy_file(PLX_TEST_BLOCKER_MODULE, target);
    module_ = LoadLibraryW(kModule);
    ASSERT_NE(module_, nullptr) << GetLastError();
    recorded_ = CreateSemaphoreW(nullptr, 0, 64, L"Global\\blocker-recorded");
    ASSERT_NE(recorded_, nullptr);
  }
  void TearDown() override {
    for (HANDLE h : opened_) {
      TerminateProcess(h, 0);
      WaitForSingleObject(h, INFINITE);
      CloseHandle(h);
    }
    if (recorded_) CloseHandle(recorded_);
    if (module_) FreeLibrary(module_);
    machine_test::TearDown();
  }

  // Waits until `count` more blockers have recorded themselves.
  void AwaitRecords(int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(WaitForSingleObject(recorded_, kRecordWait), WAIT_OBJECT_0) << "blocker " << i + 1 << " never ran";
    }
  }

  // The records of every blocker that ran, by process id.
  std::map<DWORD, BlockerRecord> Records() const {
    std::map<DWORD, BlockerRecord> records;
    const fs::path folder = machine().host_c("blockers");
    if (!fs::exists(folder)) return records;
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::ifstream in(entry.path());
      BlockerRecord record;
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("cmdline=", 0) == 0) record.command_line = line.substr(8);
        if (line.rfind("session=", 0) == 0) record.session = static_cast<DWORD>(std::stoul(line.substr(8)));
      }
      records[static_cast<DWORD>(std::stoul(entry.path().stem().string()))] = record;
    }
    return records;
  }

  HANDLE Open(DWORD pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
    EXPECT_NE(h, nullptr) << pid;
    if (h) opened_.push_back(h);
    return h;
  }

  static DWORD ExitCode(HANDLE h) {
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0xDEAD;
    GetExitCodeProcess(h, &code);
    return code;
  }

  static std::pair<DWORD, DWORD> ShutdownLevel() {
    DWORD level = 0;
    DWORD flags = 0;
    EXPECT_TRUE(GetProcessShutdownParameters(&level, &flags));
    return {level, flags};
  }

  std::string Resource() const { return ReadHost(PLX_TEST_BLOCKER_PEER); }

  HMODULE module_ = nullptr;
  HANDLE recorded_ = nullptr;
  std::vector<HANDLE> opened_;
};

TEST_F(ShutdownBlockerTest, StartsTheBlockerWithTheTextsAndRestoresTheShutdownLevelAtStop) {
  ASSERT_TRUE(SetProcessShutdownParameters(0x2A0, SHUTDOWN_NORETRY));
  ShutdownBlocker blocker;
  blocker.Start(module_, nullptr, ShutdownBlocker::kUpdatingString, 1033);
  AwaitRecords(1);
  EXPECT_EQ(ReadHost(machine().host_c(kHaltrun)), Resource());
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.begin()->second.command_line,
            "\"C:\\Program Files\\Dorad\\haltrun.exe\" " + std::to_string(GetCurrentProcessId()) +
                " \"Dorad Vavovorav setup\" \"Dorad Vavovorav is being updated. Do not shut down your computer!\"");
  EXPECT_EQ(ShutdownLevel(), std::make_pair(DWORD{0x100}, DWORD{0}));
  const HANDLE peer = Open(records.begin()->first);
  blocker.Stop();
  EXPECT_EQ(ExitCode(peer), 0u);
  EXPECT_EQ(ShutdownLevel(), std::make_pair(DWORD{0x2A0}, DWORD{SHUTDOWN_NORETRY}));
  // A second Start saves the level the engine had, not the one the first set.
  blocker.Start(module_, nullptr, ShutdownBlocker::kInstallingString, 1033);
  blocker.Start(module_, nullptr, ShutdownBlocker::kUninstallingString, 1033);
  AwaitRecords(2);
  std::vector<HANDLE> second;
  for (const auto& [pid, record] : Records()) {
    if (pid != records.begin()->first) second.push_back(Open(pid));
  }
  ASSERT_EQ(second.size(), 2u);
  blocker.Stop();
  for (HANDLE h : second) EXPECT_EQ(ExitCode(h), 0u);
  EXPECT_EQ(ShutdownLevel(), std::make_pair(DWORD{0x2A0}, DWORD{SHUTDOWN_NORETRY}));
}

TEST_F(ShutdownBlockerTest, AFileBesideTheLibraryIsRewrittenUnlessItHoldsExactlyTheResource) {
  const std::string resource = Resource();
  std::string flipped = resource;
  flipped[flipped.size() / 2] ^= 0x01;
  const struct {
    const char* name;
    std::string planted;
  } cases[] = {
      {"another program", ReadHost(plx::testing::peer_program("proc_peer"))},
      {"one byte flipped", flipped},
      {"cut short", resource.substr(0, resource.size() / 3)},
      {"empty", ""},
      {"the resource's bytes", resource},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path haltrun = machine().host_c(kHaltrun);
    WriteHost(haltrun, c.planted);
    // Held without write or delete sharing: writing the file, or moving another over it, fails.
    const HANDLE held = c.planted == resource ? CreateFileW(L"C:\\Program Files\\Dorad\\haltrun.exe", GENERIC_READ,
                                                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                                              : INVALID_HANDLE_VALUE;
    const std::size_t before = Records().size();
    ShutdownBlocker blocker;
    blocker.Start(module_, nullptr, ShutdownBlocker::kUpdatingString, 1033);
    AwaitRecords(1);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(ReadHost(haltrun), resource);
    EXPECT_EQ(Records().size(), before + 1) << "the blocker itself ran";
    blocker.Stop();
  }
}

TEST_F(ShutdownBlockerTest, ABlockerThatEndedIsPassedOverAndAnUnrelatedProcessKeepsRunning) {
  plx::testing::install_peer(machine().host_c("Test/peer.exe"));
  ShutdownBlocker blocker;
  blocker.Start(module_, nullptr, ShutdownBlocker::kUpdatingString, 1033);
  AwaitRecords(1);
  const HANDLE ended = Open(Records().begin()->first);
  ASSERT_TRUE(TerminateProcess(ended, 7));
  ASSERT_EQ(ExitCode(ended), 7u);
  std::wstring line = L"\"C:\\Test\\peer.exe\" wait";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION unrelated{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &unrelated));
  opened_.push_back(unrelated.hProcess);
  CloseHandle(unrelated.hThread);
  blocker.Stop();
  EXPECT_EQ(WaitForSingleObject(unrelated.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(ExitCode(ended), 7u);
  EXPECT_EQ(ShutdownLevel(), std::make_pair(DWORD{0x280}, DWORD{0}));
}

TEST_F(ShutdownBlockerTest, StopWithoutStartAndAStartWithoutTheStringExportDoNothing) {
  ASSERT_TRUE(SetProcessShutdownParameters(0x2A0, 0));
  {
    ShutdownBlocker blocker;
    blocker.Stop();
    EXPECT_EQ(ShutdownLevel(), std::make_pair(DWORD{0x2A0}, DWORD{0}));
  }
  const struct {
    const char* name;
    HMODULE module;
  } cases[] = {{"no module", nullptr}, {"a module without LoadSetupString", GetModuleHandleW(nullptr)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShutdownBlocker blocker;
    try {
      blocker.Start(c.module, nullptr, ShutdownBlocker::kUpdatingString, 1033);
      ADD_FAILURE() << "Start went on";
    } catch (const exceptions::error& e) {
      EXPECT_EQ(e.code(), 2);
    }
    blocker.Stop();
    EXPECT_EQ(ShutdownLevel(), std::make_pair(DWORD{0x2A0}, DWORD{0}));
  }
  EXPECT_FALSE(fs::exists(machine().host_c(kHaltrun)));
  EXPECT_TRUE(Records().empty());
}

// LocalSystem with two users logged on, each in an active session.
class ShutdownBlockerInService : public ShutdownBlockerTest {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.document["run_as"] = "system";
    Json::Value anna;
    anna["name"] = "Anna";
    anna["sid"] = kAnna;
    p.document["accounts"].append(anna);
    for (const auto& [id, user] : {std::pair<int, const char*>{1, "User"}, {2, "Anna"}}) {
      Json::Value s;
      s["id"] = id;
      s["user"] = user;
      s["state"] = "active";
      p.document["sessions"].append(s);
    }
    return p;
  }
};

TEST_F(ShutdownBlockerInService, OneBlockerPerSessionAndStopEndsOnlyTheLatestSet) {
  ShutdownBlocker blocker;
  blocker.Start(module_, nullptr, ShutdownBlocker::kUpdatingString, 1033);
  AwaitRecords(2);
  std::set<DWORD> first;
  std::multiset<DWORD> sessions;
  for (const auto& [pid, record] : Records()) {
    first.insert(pid);
    sessions.insert(record.session);
  }
  EXPECT_EQ(sessions, (std::multiset<DWORD>{1, 2}));
  // No shutdown level of its own for a service.
  EXPECT_EQ(ShutdownLevel(), std::make_pair(DWORD{0x280}, DWORD{0}));
  blocker.Start(module_, nullptr, ShutdownBlocker::kUpdatingString, 1033);
  AwaitRecords(2);
  std::vector<HANDLE> old_set;
  std::vector<HANDLE> latest;
  for (const auto& [pid, record] : Records()) (first.count(pid) ? old_set : latest).push_back(Open(pid));
  ASSERT_EQ(old_set.size(), 2u);
  ASSERT_EQ(latest.size(), 2u);
  blocker.Stop();
  for (HANDLE h : latest) EXPECT_EQ(ExitCode(h), 0u);
  for (HANDLE h : old_set) EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(ShutdownLevel(), std::make_pair(DWORD{0x280}, DWORD{0}));
}

}  // namespace
}  // namespace plx::mervik
