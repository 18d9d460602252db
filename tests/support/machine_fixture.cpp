#include "tests/support/machine_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <random>

#include "platform/objects/objects.h"
#include "platform/windows.h"

namespace plx::testing {

namespace fs = std::filesystem;

temp_machine::temp_machine(const platform::machine_profile& profile) {
  std::random_device rd;
  const fs::path base = fs::temp_directory_path() / "dorad-machines";
  fs::create_directories(base);
  root_ = base / ("m-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  platform::attach_machine(root_, &profile);
}

temp_machine::~temp_machine() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const bool failed = info && info->result() && info->result()->Failed();
  if (failed && std::getenv("PLX_KEEP_MACHINE")) return;
  // Mapped before the folder goes, the machine's kernel region serves the process to its end: a test that
  // made no kernel object on this machine left it unmapped, and an object made at the process's exit (the
  // lifetime's exit event) then found no region to map and aborted.
  if (HANDLE touch = CreateEventW(nullptr, TRUE, FALSE, nullptr)) CloseHandle(touch);
  std::error_code ec;
  fs::remove_all(root_, ec);
}

fs::path temp_machine::host_c(const std::string& relative) const {
  std::string r = relative;
  for (auto& c : r) c = c == '\\' ? '/' : c;
  return root_ / "drive_c" / r;
}

temp_machine* suite_machine_test::machine_ = nullptr;

void suite_machine_test::SetUpTestSuite() { machine_ = new temp_machine(); }

void suite_machine_test::TearDownTestSuite() {
  delete machine_;
  machine_ = nullptr;
}

void suite_machine_test::SetUp() {
  static int tests = 0;
  folder_ = L"C:\\Tests\\" + std::to_wstring(++tests);
  CreateDirectoryW(L"C:\\Tests", nullptr);
  ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr)) << GetLastError();
}

fs::path peer_program(const std::string& name) { return fs::path(PLX_TEST_PEER_DIR) / name; }

void install_peer(const fs::path& host, const std::string& stem) {
  fs::create_directories(host.parent_path());
  fs::create_symlink(peer_program(stem), host);
}

int run_machine_tool(const std::string& arguments, std::string* output) {
  const std::string command = "DORAD_MACHINE_ROOT='" + platform::current_machine().root().string() + "' '" +
                              std::string(PLX_TEST_BINARY_DIR) + "/bin/machine' " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  const int status = ::pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace plx::testing
