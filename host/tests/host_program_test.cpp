// The host program as a child process on a fresh machine, with the stand-in engine library beside it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/file_find.h"
#include "platform/files/files.h"
#include "platform/base/wide.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/machine_files.h"
#include "tests/support/mervik_standin_files.h"
#include "tests/support/program_output.h"

namespace {

namespace fs = std::filesystem;
namespace standin = plx::testing::mervik_standin_files;

bool MachineFileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct LogLine {
  std::string level;
  std::string message;
};

// The entries of a log file: the level field (the second of five bracketed fields) and the message.
std::vector<LogLine> LogLines(const std::wstring& path) {
  std::vector<LogLine> lines;
  std::string text = plx::testing::read_machine_file(path);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (fields.size() < 5 && at < line.size() && line[at] == '[') {
      const std::size_t close = line.find(']', at);
      if (close == std::string::npos) break;
      fields.push_back(line.substr(at + 1, close - at - 1));
      at = close + 2;
    }
    if (fields.size() < 5) continue;  // a further line of a message
    std::string level = fields[1];
    level.erase(level.find_last_not_of(' ') + 1);
    lines.push_back({level, at < line.size() ? line.substr(at) : std::string()});
  }
  return lines;
}

// The level of the first entry whose message ends with `text`; empty when there is none.
std::string LevelOf(const std::vector<LogLine>& lines, const std::string& text) {
  for (const LogLine& line : lines) {
    if (line.message.size() >= text.size() && line.message.compare(line.message.size() - text.size(), text.size(), text) == 0) {
      return line.level;
    }
  }
  return {};
}

std::vector<std::string> EngineCalls() {
  std::vector<std::string> calls;
  std::ifstream in(standin::calls());
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  return calls;
}

class HostProgram : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    if (!online_) p.document["network"]["connected"] = false;
    return p;
  }

  void SetUp() override {
    machine_test::SetUp();
    fs::create_directories(machine().host_c("Setup"));
    fs::create_symlink(PLX_TEST_HOST_PROGRAM, machine().host_c("Setup/mervik.exe"));
    fs::create_symlink(PLX_TEST_MERVIK_STANDIN, machine().host_c("Setup/Mervik.dll"));
  }

  void Plan(const std::string& lines) const {
    fs::create_directories(standin::plan().parent_path());
    std::ofstream(standin::plan()) << lines;
  }

  DWORD Run(const std::wstring& arguments) const {
    const plx::testing::program_output run = plx::testing::run_program(L"\"C:\\Setup\\mervik.exe\" " + arguments);
    EXPECT_TRUE(run.started);
    return run.exit_code;
  }

  static std::wstring LogFile(const wchar_t* name) { return ProductLogFolder() + L"\\" + name; }

  bool online_ = true;
};

struct LogCase {
  const char* name;
  const wchar_t* arguments;
  const wchar_t* log_file;
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

class HostLogFiles : public HostProgram, public ::testing::WithParamInterface<LogCase> {};

TEST_P(HostLogFiles, EachRunIsBracketedInTheFileItsSwitchesName) {
  Plan("MervikRun 0xA003\n");
  EXPECT_EQ(Run(GetParam().arguments), 0xA003u);
  const std::vector<LogLine> lines = LogLines(LogFile(GetParam().log_file));
  // The host's four lines, in pairs: the log module may add its own lines after them.
  std::vector<std::string> messages;
  for (const LogLine& line : lines) messages.push_back(line.message);
  const auto start = std::find(messages.begin(), messages.end(), "START: Dorad installer/updater");
  const auto end = std::find(messages.begin(), messages.end(), "END: Dorad installer/updater, return code 40963");
  ASSERT_TRUE(start != messages.end() && end != messages.end())
      << "no run in " << plx::platform::to_utf8(LogFile(GetParam().log_file));
  EXPECT_TRUE(start == messages.begin() + 1 && messages.front() == "--");
  EXPECT_TRUE(end + 1 != messages.end() && end[1] == "--");
  EXPECT_LT(start, end);
  EXPECT_EQ(LevelOf(lines, "START: Dorad installer/updater"), "info");
  // An accepted code is never an error; the host carries its own crash guard.
  EXPECT_EQ(LevelOf(lines, "Error returned by Mervik, return code 40963"), "");
  EXPECT_EQ(LevelOf(lines, "Crash guard is not available."), "");
  EXPECT_EQ(LevelOf(lines, "CrashGuard initialized successfully, only internal dumping available"), "info");
  EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"MervikInit", "MervikRun", "MervikCleanup"}));
  for (const wchar_t* other : {L"Clear.log", L"Setup.log", L"Update.log"}) {
    if (std::wstring(other) != GetParam().log_file) {
      EXPECT_FALSE(MachineFileExists(LogFile(other)));
    }
  }
}

const LogCase k_log_cases[] = {
    {"sfx_clear", L"/sfx:clear", L"Clear.log"},
    {"sfx_Clear", L"/sfx:Clear", L"Setup.log"},
    {"sfx_without_value", L"/sfx", L"Setup.log"},
    {"no_sfx", L"/instop:update_program", L"Update.log"},
};

std::string LogCaseName(const ::testing::TestParamInfo<LogCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Switches, HostLogFiles, ::testing::ValuesIn(k_log_cases), LogCaseName);

TEST_F(HostProgram, AFailedInitialisationEndsTheRunWithItsCode) {
  Plan("MervikInit 8\n");
  EXPECT_EQ(Run(L""), 8u);
  EXPECT_EQ(EngineCalls(), std::vector<std::string>{"MervikInit"});
  const std::vector<LogLine> lines = LogLines(LogFile(L"Update.log"));
  EXPECT_EQ(LevelOf(lines, "Cannot initialize Mervik, return code 8"), "error");
  EXPECT_EQ(LevelOf(lines, "END: Dorad installer/updater, return code 8"), "info");
}

TEST_F(HostProgram, AFailedCleanupReplacesASuccessfulRun) {
  Plan("MervikRun 0\nMervikCleanup 5\n");
  EXPECT_EQ(Run(L""), 5u);
  EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"MervikInit", "MervikRun", "MervikCleanup"}));
  const std::vector<LogLine> lines = LogLines(LogFile(L"Update.log"));
  EXPECT_EQ(LevelOf(lines, "Error in Mervik cleanup, return code 5"), "error");
  EXPECT_EQ(LevelOf(lines, "END: Dorad installer/updater, return code 5"), "info");
}

TEST_F(HostProgram, AnEngineThatCannotBeLoadedEndsAsTheLoaderWouldEndTheProgram) {
  fs::remove(machine().host_c("Setup/Mervik.dll"));
  EXPECT_EQ(Run(L""), 0xC0000135u);
  EXPECT_TRUE(EngineCalls().empty());
}

std::vector<std::wstring> DumpsIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((folder + L"\\*.mdmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

TEST_F(HostProgram, AnEngineThatCrashesEndsWithTheFaultAfterOneDumpInTheLogFolder) {
  Plan("MervikRun crash\n");
  EXPECT_EQ(Run(L""), 0xC0000005u);
  const std::vector<std::wstring> dumps = DumpsIn(ProductLogFolder());
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(dumps[0].ends_with(L"i-unhandled.mdmp")) << plx::platform::to_utf8(dumps[0]);
  const std::vector<LogLine> lines = LogLines(LogFile(L"Update.log"));
  EXPECT_EQ(LevelOf(lines, "Minidump created successfully. Exception code is: c0000005"), "notice");
}

class HostFailedRun : public HostProgram, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    online_ = GetParam();
    HostProgram::SetUp();
  }
};

TEST_P(HostFailedRun, IsAnErrorOnlineAndAWarningOffline) {
  Plan("MervikRun 0xA004\n");
  EXPECT_EQ(Run(L""), 0xA004u);
  const std::vector<LogLine> lines = LogLines(LogFile(L"Update.log"));
  // Written under the thread context "ctx".
  EXPECT_EQ(LevelOf(lines, "{ctx} Error returned by Mervik, return code 40964"), GetParam() ? "error" : "warning");
  EXPECT_EQ(LevelOf(lines, "END: Dorad installer/updater, return code 40964"), "info");
}

INSTANTIATE_TEST_SUITE_P(Connection, HostFailedRun, ::testing::Values(true, false));

}  // namespace
