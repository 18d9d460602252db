#include "tests/support/machine_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <random>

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
  std::error_code ec;
  fs::remove_all(root_, ec);
}

fs::path temp_machine::host_c(const std::string& relative) const {
  std::string r = relative;
  for (auto& c : r) c = c == '\\' ? '/' : c;
  return root_ / "drive_c" / r;
}

fs::path peer_program(const std::string& name) { return fs::path(PLX_TEST_PEER_DIR) / name; }

}  // namespace plx::testing
