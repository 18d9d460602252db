// The run's log file and what the run writes into it about the machine, through the real process logger.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "base/log/logger.h"
#include "engine/process/mervik_process.h"
#include "packages/tests/test_files.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

constexpr std::uint64_t kMiB = 1ULL << 20;
constexpr std::uint64_t kGiB = 1ULL << 30;

const log::LogSite kTestSite("mervik", "7E11A0C3", __LINE__);

// The lines of the log file at `path`, without the byte-order mark.
std::vector<std::string> LogLines(const std::wstring& path) {
  const std::vector<std::uint8_t> bytes = test::FileBytes(path);
  std::string text(bytes.begin(), bytes.end());
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The lines that end with `message`.
std::size_t Count(const std::vector<std::string>& lines, const std::string& message) {
  std::size_t n = 0;
  for (const std::string& line : lines) {
    if (line.size() >= message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0) ++n;
  }
  return n;
}

std::wstring SetupLogValue() {
  std::wstring value;
  registry::get_string(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), L"SetupLog", value, KEY_WOW64_64KEY);
  return value;
}

class RunLog : public plx::testing::machine_test {
 protected:
  // 3 GiB of memory and a page file of 8 GiB (reported as 4 GiB less 1 KiB); a fixed C of 3.5 GiB, a RAM
  // disk R, and a CD, a removable and a network drive that have sizes but are no local disks.
  platform::machine_profile profile() const override {
    platform::machine_profile p = machine_test::profile();
    Json::Value& memory = p.document["memory"];
    memory["load"] = 37;
    memory["physical"]["total"] = Json::UInt64(3 * kGiB);
    memory["physical"]["available"] = Json::UInt64(kGiB);
    memory["page_file"]["total"] = Json::UInt64(8 * kGiB);
    memory["page_file"]["available"] = Json::UInt64(2 * kGiB);
    memory["virtual"]["total"] = Json::UInt64(2 * kGiB);
    memory["virtual"]["available"] = Json::UInt64(3 * kGiB / 2);
    Json::Value& volumes = p.document["volumes"];
    volumes["C"]["type"] = "fixed";
    volumes["C"]["total"] = Json::UInt64(7 * kGiB / 2);
    volumes["C"]["free"] = Json::UInt64(kGiB + 5);
    volumes["D"]["type"] = "cdrom";
    volumes["D"]["total"] = Json::UInt64(kGiB);
    volumes["D"]["free"] = Json::UInt64(0);
    volumes["E"]["type"] = "removable";
    volumes["E"]["total"] = Json::UInt64(8 * kGiB);
    volumes["E"]["free"] = Json::UInt64(8 * kGiB);
    volumes["R"]["type"] = "ramdisk";
    volumes["R"]["total"] = Json::UInt64(kGiB);
    volumes["R"]["free"] = Json::UInt64(256 * kMiB + 1);
    // Z is where the machine shows the host's files (the test program among them).
    volumes["N"]["type"] = "remote";
    volumes["N"]["total"] = Json::UInt64(100 * kGiB);
    volumes["N"]["free"] = Json::UInt64(50 * kGiB);
    return p;
  }
  // A run in `start_mode` whose log file is prepared.
  std::wstring Prepare(int start_mode, bool debug = false) {
    process_.state().start_mode = start_mode;
    process_.state().debug = debug;
    process_.PrepareLogFiles();
    return log::GetLogModule()->GetLogFileName();
  }
  // The process's main program as the machine names it: `host` linked to the built `program`.
  void MainProgram(const char* host, const std::filesystem::path& program) {
    const std::filesystem::path at = machine().host_c(host);
    std::filesystem::create_directories(at.parent_path());
    std::filesystem::create_symlink(program, at);
    std::string windows = std::string("C:\\") + host;
    for (char& c : windows) c = c == '/' ? '\\' : c;
    ::setenv("DORAD_IMAGE_PATH", windows.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("DORAD_IMAGE_PATH");
    machine_test::TearDown();
  }
  MervikProcess process_;
};

TEST_F(RunLog, TheStartModeChoosesTheLogFileThatTheRegistryNames) {
  const std::wstring folder = files::combine_path(PersistentDataFolder(), L"Logs");
  const struct {
    int start_mode;
    const wchar_t* name;
  } cases[] = {{1, L"Update.log"}, {9, L"Setup.log"}, {15, L"Clear.log"}, {2, L"Setup.log"},
               {14, L"Clear.log"}, {16, L"Update.log"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start_mode);
    const std::wstring path = Prepare(c.start_mode);
    EXPECT_EQ(path, folder + L"\\" + c.name);
    EXPECT_EQ(SetupLogValue(), path);
    const std::string mark = "in the file of start mode " + std::to_string(c.start_mode);
    log::Info(kTestSite, "{}", mark);
    EXPECT_EQ(Count(LogLines(path), mark), 1u);
  }
}

TEST_F(RunLog, DebugLinesReachTheFileOnlyInADebugRun) {
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    const std::wstring path = Prepare(debug ? 9 : 1, debug);
    log::Debug(kTestSite, "a debug line");
    log::Info(kTestSite, "an info line");
    log::Error(kTestSite, "an error line");
    const std::vector<std::string> lines = LogLines(path);
    EXPECT_EQ(Count(lines, "a debug line"), debug ? 1u : 0u);
    EXPECT_EQ(Count(lines, "an info line"), 1u);
    EXPECT_EQ(Count(lines, "an error line"), 1u);
  }
}

// One test, last in the program: the engine loaded into this process is released at its end, and the
// loggers of a process that released the engine are not the test's concern.
TEST_F(RunLog, TheMachineIsLoggedFromTheProfile) {
  // Before the engine is loaded the main program alone has a version line, whatever its file: here a peer
  // with the test product's version.
  MainProgram("Setup/setup.exe", plx::testing::peer_program("registry_views_peer"));
  std::wstring path = Prepare(1);
  // A machine without a processor name in its hardware key.
  HKEY cpu = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0,
                          KEY_SET_VALUE, &cpu),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(cpu, L"ProcessorNameString"), ERROR_SUCCESS);
  RegCloseKey(cpu);
  process_.LogSystemInfo(L"first");
  std::vector<std::string> lines = LogLines(path);
  EXPECT_EQ(Count(lines, "] Running module version: mervik.exe - '3.4.5.6'"), 1u);
  for (const std::string& line : lines) EXPECT_EQ(line.find("Mervik.dll"), std::string::npos) << line;
  // Without the processor name the processor's line is left out.
  for (const std::string& line : lines) EXPECT_EQ(line.find("] CPU: "), std::string::npos) << line;

  // The host program and the engine loaded into the process, each with its version resource (the engine is
  // the stand-in with the engine's version: the test program holds the engine's code itself).
  MainProgram("Program Files/Dorad/mervik.exe", PLX_MERVIK_EXE);
  const std::filesystem::path engine = machine().host_c("Program Files/Dorad/Mervik.dll");
  std::filesystem::create_symlink(PLX_MERVIK_DLL, engine);
  const HMODULE module = LoadLibraryW(L"C:\\Program Files\\Dorad\\Mervik.dll");
  ASSERT_NE(module, nullptr);
  path = Prepare(9);
  process_.LogSystemInfo(L"\"C:\\Setup\\mervik.exe\" /instop:update_program");
  lines = LogLines(path);
  FreeLibrary(module);

  EXPECT_EQ(Count(lines, "] Command: '\"C:\\Setup\\mervik.exe\" /instop:update_program'"), 1u);
  EXPECT_EQ(Count(lines, "] OS: Windows 10 (10.0.19045) x64"), 1u);
  EXPECT_EQ(Count(lines, "] setup: x86"), 1u);
  EXPECT_EQ(Count(lines, "] Memory: 37% load. Phys:1048576/3145728K free, Page:2097152/4194303K free, "
                         "Virt:1572864/2097152K free"),
            1u);
  // The profile's 1024 MB free on C:, less what the test put there since (the drive counts what it stores).
  ULARGE_INTEGER available{}, total{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &available, &total, nullptr));
  EXPECT_LE(available.QuadPart, 1024ull << 20);
  EXPECT_GT(available.QuadPart, 1000ull << 20);
  EXPECT_EQ(Count(lines, "] DISKs: C:\\ - " + std::to_string(available.QuadPart >> 20) + "MB free / 3GB total"), 1u);
  EXPECT_EQ(Count(lines, "] DISKs: R:\\ - 256MB free / 1GB total"), 1u);
  std::size_t disks = 0;
  for (const std::string& line : lines) disks += line.find("] DISKs: ") != std::string::npos;
  EXPECT_EQ(disks, 2u);
  EXPECT_EQ(Count(lines, "] Running module version: mervik.exe - '1.0.0.0'"), 1u);
  EXPECT_EQ(Count(lines, "] Running module version: Mervik.dll - '1.0.0.0'"), 1u);
}

}  // namespace
}  // namespace plx::mervik
