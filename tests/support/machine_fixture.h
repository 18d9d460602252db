// A fresh simulated machine for each test. The fixture creates a machine in a new temporary folder with the
// profile the test asks for, attaches this process to it and removes it afterwards (kept when the test
// failed and PLX_KEEP_MACHINE is set, for inspection).
//
// Thread safety: construct and destroy on the test's main thread.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/machine/machine.h"

namespace plx::testing {

class temp_machine {
 public:
  explicit temp_machine(const platform::machine_profile& profile = {});
  ~temp_machine();
  temp_machine(const temp_machine&) = delete;
  temp_machine& operator=(const temp_machine&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // Host path of a Windows path on drive C, e.g. host("Windows\\System32").
  std::filesystem::path host_c(const std::string& relative) const;

 private:
  std::filesystem::path root_;
};

// The default profile running Windows `major`.`minor`.`build`.
inline platform::machine_profile windows_version(DWORD major, DWORD minor, DWORD build) {
  platform::machine_profile p;
  p.major_version = major;
  p.minor_version = minor;
  p.build_number = build;
  return p;
}

class machine_test : public ::testing::Test {
 protected:
  // Override to give the machine another profile.
  virtual platform::machine_profile profile() const { return {}; }
  void SetUp() override { machine_ = std::make_unique<temp_machine>(profile()); }
  void TearDown() override { machine_.reset(); }
  const temp_machine& machine() const { return *machine_; }

 private:
  std::unique_ptr<temp_machine> machine_;
};

// One machine for all the tests of a suite, each test in a fresh folder of its own on it. For programs whose
// task-library threads outlive a test: a new machine drops every handle of the process, those threads' wake
// events among them, and threads started on an earlier machine then sleep past their wakes (or are woken
// through a handle value that the new machine gave to another object).
class suite_machine_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  // "C:\Tests\<n>", made for this test alone.
  const std::wstring& folder() const { return folder_; }

 private:
  static temp_machine* machine_;
  std::wstring folder_;
};

// A machine whose seconds pass a thousand times faster than real ones (or scale() times), for tests of
// waits and timeouts that must end in a moment of real time.
class scaled_machine_test : public machine_test {
 protected:
  virtual double scale() const { return 1000; }
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.time_scale = scale();
    return p;
  }
};

// Full host path of a test peer program built beside the tests.
std::filesystem::path peer_program(const std::string& name);

// Installs the peer program `stem` at a host path of the machine (e.g. host_c("Program Files/Test/peer.exe")),
// as a link to the built program.
void install_peer(const std::filesystem::path& host, const std::string& stem = "proc_peer");

// Runs the `machine` tool on the current machine; returns its exit code and fills `output` with what it printed.
int run_machine_tool(const std::string& arguments, std::string* output = nullptr);

}  // namespace plx::testing
