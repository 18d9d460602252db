// A fresh machine with the root library's base and dynamic-imports levels running, as the file layer
// expects them, and small helpers for files on drive C.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/root/root_init.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace plx::root::testing {

class root_files_test : public plx::testing::machine_test {
 protected:
  // Mode of the dynamic imports: 1 leaves the self-protection device alone.
  virtual int imports_mode() const { return 1; }
  // Runs before the levels start (devices the levels open are registered here).
  virtual void before_levels() {}
  void SetUp() override {
    plx::testing::machine_test::SetUp();
    before_levels();
    ASSERT_EQ(InitBaseLibrary(1), 0u);
    ASSERT_EQ(InitDynamicImports(imports_mode()), 0u);
  }
  void TearDown() override {
    while (DynamicImportsReferenceCount() > 0) ReleaseDynamicImports();
    while (BaseLibraryReferenceCount() > 0) InitBaseLibrary(0);
    while (CoreReferenceCount() > 0) InitCore(0);
    plx::testing::machine_test::TearDown();
  }
  // Writes a file below C:\ and returns its Windows path.
  std::wstring make_file(const std::string& relative, const std::string& content) const {
    const auto host = machine().host_c(relative);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << content;
    std::wstring windows = L"C:\\" + plx::platform::from_utf8(relative);
    for (auto& c : windows) c = c == L'/' ? L'\\' : c;
    return windows;
  }
  std::string content_of(const std::string& relative) const {
    std::ifstream in(machine().host_c(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

}  // namespace plx::root::testing
