#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/log/module/log_file.h"
#include "base/log/module/logger_impl.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace log = plx::log;

const log::LogSite site("logtest", "AB12CD34", 1);
const std::string mark = "\xEF\xBB\xBF";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The messages of a log file's lines (continuation lines included, unindented), after checking the mark.
std::vector<std::string> logged(const fs::path& path) {
  const std::string text = read_file(path);
  EXPECT_EQ(text.substr(0, 3), mark) << path;
  std::vector<std::string> out;
  for (std::size_t at = 3; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "unterminated line in " << path;
      break;
    }
    out.push_back(text.substr(at + 78, end - at - 78));
    at = end + 2;
  }
  return out;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t debug_lines() { return plx::platform::captured_debug_output().size(); }

std::string last_debug_line() {
  const std::vector<std::wstring> lines = plx::platform::captured_debug_output();
  return lines.empty() ? std::string() : plx::strings::to_narrow_utf8(lines.back());
}

class LogFile : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    logger->SetDebuggerLevel(9);
  }
  fs::path host(const std::string& relative) const { return machine().host_c(relative); }

  std::shared_ptr<log::Logger> logger = std::make_shared<log::Logger>();
};

TEST_F(LogFile, NewFileStartsWithTheMarkInMissingFolders) {
  logger->SetLogFile(L"C:\\Logs\\deep\\er\\setup.log", 1 << 20, 2);
  EXPECT_EQ(logger->GetLogFileName(), L"C:\\Logs\\deep\\er\\setup.log");
  EXPECT_EQ(logger->GetFileLevel(), 2);
  logger->Log(1, site, "below the file level");
  logger->Log(2, site, "one");
  logger->Log(7, site, "two\nlines");
  EXPECT_EQ(logged(host("Logs/deep/er/setup.log")), (std::vector<std::string>{"one", "two", "lines"}));
  EXPECT_EQ(names_in(host("Logs/deep/er")), std::vector<std::string>{"setup.log"});
  EXPECT_EQ(debug_lines(), 0u);
}

TEST_F(LogFile, EntriesBeforeTheFileWaitForItUpToTheBound) {
  for (int i = 0; i < 1500; ++i) logger->Log(2, site, std::to_string(i));
  logger->SetLogFile(L"C:\\Logs\\early.log", 1 << 20, 2);
  EXPECT_EQ(read_file(host("Logs/early.log")), mark);  // they go with the next entry
  logger->Log(2, site, "next");
  std::vector<std::string> expected;
  for (int i = 1500 - 1024; i < 1500; ++i) expected.push_back(std::to_string(i));
  expected.push_back("next");
  EXPECT_EQ(logged(host("Logs/early.log")), expected);
}

TEST_F(LogFile, RotationKeepsOneOldFileAndLeavesNoTemporaryNames) {
  logger->SetLogFile(L"C:\\Logs\\setup.log", 1000, 2);
  for (int i = 0; i < 40; ++i) logger->Log(2, site, "entry " + std::to_string(100 + i));
  const std::vector<std::string> current = logged(host("Logs/setup.log"));
  const std::vector<std::string> old = logged(host("Logs/setup.log.old"));
  ASSERT_FALSE(current.empty());
  ASSERT_FALSE(old.empty());
  EXPECT_EQ(current.back(), "entry 139");
  // The old file holds the full log just before the current one.
  EXPECT_EQ(std::stoi(old.back().substr(6)) + 1, std::stoi(current.front().substr(6)));
  EXPECT_GE(fs::file_size(host("Logs/setup.log.old")), 1000u);
  EXPECT_LT(fs::file_size(host("Logs/setup.log.old")), 1000u + 100);  // at most one entry beyond the size
  EXPECT_EQ(names_in(host("Logs")), (std::vector<std::string>{"setup.log", "setup.log.old"}));
}

TEST_F(LogFile, RotationWhileAnotherLoggerStillHoldsTheOldFile) {
  auto second = std::make_shared<log::Logger>();
  logger->SetLogFile(L"C:\\Logs\\two.log", 0, 2);
  second->SetLogFile(L"C:\\Logs\\two.log", 0, 2);
  logger->Log(2, site, "a");  // rotates the empty file away: the second logger now holds two.log.old
  logger->Log(2, site, "b");  // the old file is open elsewhere, so it is moved aside and deleted first
  second->Log(2, site, "c");  // its file is no longer a ".log": it reopens by name without rotating
  EXPECT_EQ(logged(host("Logs/two.log")), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(logged(host("Logs/two.log.old")), std::vector<std::string>{"a"});
  logger.reset();
  second.reset();
  EXPECT_EQ(names_in(host("Logs")), (std::vector<std::string>{"two.log", "two.log.old"}));
}

TEST_F(LogFile, MaximumSizeZeroRotatesBeforeEveryEntry) {
  logger->SetLogFile(L"C:\\Logs\\tiny.log", 0, 2);
  for (const char* text : {"a", "b", "c"}) logger->Log(2, site, text);
  EXPECT_EQ(logged(host("Logs/tiny.log")), std::vector<std::string>{"c"});
  EXPECT_EQ(logged(host("Logs/tiny.log.old")), std::vector<std::string>{"b"});
}

TEST_F(LogFile, NamesThatDoNotEndInLogAreNeverRotated) {
  for (const wchar_t* name : {L"C:\\Logs\\setup.txt", L"C:\\Logs\\SETUP.LOG"}) {
    auto l = std::make_shared<log::Logger>();
    l->SetLogFile(name, 200, 2);
    for (int i = 0; i < 10; ++i) l->Log(2, site, std::to_string(i));
  }
  EXPECT_EQ(logged(host("Logs/setup.txt")).size(), 10u);
  EXPECT_EQ(logged(host("Logs/SETUP.LOG")).size(), 10u);
  EXPECT_EQ(names_in(host("Logs")), (std::vector<std::string>{"SETUP.LOG", "setup.txt"}));
}

TEST_F(LogFile, ForeignOrEmptyFileUnderTheLogsNameIsMovedAside) {
  write_file(host("Logs/foreign.log"), "not a log\r\n");
  write_file(host("Logs/empty.log"), "");
  for (const wchar_t* name : {L"C:\\Logs\\foreign.log", L"C:\\Logs\\empty.log"}) {
    auto l = std::make_shared<log::Logger>();
    l->SetLogFile(name, 1 << 20, 2);
    l->Log(2, site, "fresh");
  }
  EXPECT_EQ(logged(host("Logs/foreign.log")), std::vector<std::string>{"fresh"});
  EXPECT_EQ(read_file(host("Logs/foreign.log.old")), "not a log\r\n");
  EXPECT_EQ(logged(host("Logs/empty.log")), std::vector<std::string>{"fresh"});
  EXPECT_EQ(debug_lines(), 0u);
}

TEST_F(LogFile, RefusedFilesAreReportedOnTheDebuggerOutputAndTheOldFileStays) {
  logger->SetLogFile(L"C:\\Logs\\kept.log", 1 << 20, 2);
  write_file(host("Logs/foreign.txt"), "no mark");
  write_file(host("Logs/linked.log"), mark);
  ASSERT_TRUE(CreateHardLinkW(L"C:\\Logs\\second.log", L"C:\\Logs\\linked.log", nullptr));

  struct refusal {
    const wchar_t* path;
    std::int64_t size;
    int level;
    std::string reported;  // empty: any report
  };
  const refusal cases[] = {
      {L"C:\\Logs\\foreign.txt", 100, 2, "BOM not present in 'C:\\Logs\\foreign.txt'"},
      {L"C:\\Logs\\linked.log", 100, 2, ""},
      {nullptr, 100, 2, ""},
      {L"C:\\Logs\\other.log", -1, 2, ""},
      {L"C:\\Logs\\other.log", 100, 9, ""},
  };
  for (const refusal& c : cases) {
    const std::size_t before = debug_lines();
    logger->SetLogFile(c.path, c.size, c.level);
    EXPECT_EQ(debug_lines(), before + 1);
    if (!c.reported.empty()) {
      EXPECT_EQ(last_debug_line(), c.reported);
    }
    EXPECT_EQ(logger->GetLogFileName(), L"C:\\Logs\\kept.log");
  }
  logger->Log(2, site, "still here");
  EXPECT_EQ(logged(host("Logs/kept.log")), std::vector<std::string>{"still here"});
  EXPECT_EQ(read_file(host("Logs/foreign.txt")), "no mark");
  EXPECT_FALSE(fs::exists(host("Logs/other.log")));

  try {
    log::detail::open_log_file(L"C:\\Logs\\linked.log");
    ADD_FAILURE() << "a linked log was opened";
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), 1609);
  }
}

TEST_F(LogFile, AsynchronousWriterWritesTheFile) {
  logger->SetLogFile(L"C:\\Logs\\async.log", 1 << 20, 2);
  logger->StartAsyncWriting();
  for (int i = 0; i < 100; ++i) logger->Log(2, site, std::to_string(i));
  logger.reset();  // waits for the writer
  const std::vector<std::string> lines = logged(host("Logs/async.log"));
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines.back(), "99");
}

TEST_F(LogFile, TwoProcessesAppendAndRotateOneLog) {
  plx::testing::install_peer(host("Tools/log_writer.exe"), "log_writer");
  constexpr int max_size = 8192;
  logger->SetLogFile(L"C:\\Logs\\shared.log", max_size, 2);
  ASSERT_EQ(logger->GetLogFileName(), L"C:\\Logs\\shared.log");

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::wstring command = L"log_writer.exe C:\\Logs\\shared.log 1500 " + std::to_wstring(max_size) + L" peer";
  ASSERT_TRUE(CreateProcessW(L"C:\\Tools\\log_writer.exe", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process));
  // Log for as long as the peer does, so that both append and rotate at the same time.
  int written = 0;
  while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT || written < 300) {
    char text[128];
    std::snprintf(text, sizeof text, "main line %05d %s", written++, std::string(60, 'x').c_str());
    logger->Log(2, site, text);
  }
  DWORD exit_code = 1;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(exit_code, 0u);
  logger.reset();

  // The peer's log module says goodbye through its logger as the peer ends.
  const std::regex whole(
      R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[info   \] )"
      R"((\[logtest    \] \[ *\d+: *\d+\] \[AB12CD:   1\] (main|peer) line \d{5} x{60}|)"
      R"(\[log_module \] \[ *\d+: *\d+\] \[5E0D1A: *\d+\] (LogModule is going to be destroyed\.|={117}))\r)");
  for (const char* name : {"Logs/shared.log", "Logs/shared.log.old"}) {
    const std::string text = read_file(host(name));
    ASSERT_EQ(text.substr(0, 3), mark) << name;
    EXPECT_LE(text.size(), static_cast<std::size_t>(max_size) + 2 * 160) << name;
    std::size_t lines = 0;
    for (std::size_t at = 3; at < text.size(); ++lines) {
      const std::size_t end = text.find('\n', at);
      ASSERT_NE(end, std::string::npos) << name;
      ASSERT_TRUE(std::regex_match(text.substr(at, end - at), whole)) << name << ": " << text.substr(at, end - at);
      at = end + 1;
    }
    EXPECT_GT(lines, 0u) << name;
  }
  EXPECT_EQ(names_in(host("Logs")), (std::vector<std::string>{"shared.log", "shared.log.old"}));
}

}  // namespace
