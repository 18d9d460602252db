// Module paths: the folder of a module, a narrow path longer than the first buffer, and the owned handle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/base/errors.h"
#include "system/processes/modules/module_paths.h"
#include "tests/support/machine_fixture.h"

namespace plx::systools {
namespace {

class ModulePathsTest : public testing::machine_test {
 protected:
  void TearDown() override {
    ::unsetenv("DORAD_IMAGE_PATH");
    machine_test::TearDown();
  }
};

TEST_F(ModulePathsTest, TheDirectoryIsThePathBeforeItsLastBackslash) {
  struct row {
    const char* image;
    const wchar_t* directory;
  };
  const row rows[] = {
      {"C:\\A\\b.dll", L"C:\\A"},
      {"C:\\Program Files\\Dorad\\Mervik.dll", L"C:\\Program Files\\Dorad"},
      {"b.dll", L"b.dll"},
  };
  for (const row& r : rows) {
    ::setenv("DORAD_IMAGE_PATH", r.image, 1);
    EXPECT_EQ(GetModuleDirectory(nullptr), r.directory) << r.image;
  }
  EXPECT_EQ(GetModuleDirectory(GetModuleHandleW(L"ntdll.dll")), L"C:\\Windows\\System32");
}

TEST_F(ModulePathsTest, ANarrowPathLongerThanTheFirstBufferComesWhole) {
  for (const std::size_t length : {255u, 256u, 600u, 5000u}) {
    const std::string image = "C:\\" + std::string(length - 9, 'd') + "\\m.dll";
    ASSERT_EQ(image.size(), length);
    ::setenv("DORAD_IMAGE_PATH", image.c_str(), 1);
    EXPECT_EQ(GetModuleFileNameA(nullptr), image) << length;
  }
}

TEST_F(ModulePathsTest, TheHandleFreesItsModuleAndReportsAFailure) {
  {
    ModuleHandle rm(LoadLibraryW(L"RstrtMgr.dll"));
    ASSERT_TRUE(rm);
    ModuleHandle moved(std::move(rm));
    EXPECT_FALSE(rm);
    EXPECT_EQ(moved.Release(), ERROR_SUCCESS);
    EXPECT_FALSE(moved);
    EXPECT_EQ(moved.Release(), ERROR_SUCCESS);
  }
  // A data-file handle that was never loaded.
  ModuleHandle bogus(reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x5001)));
  EXPECT_EQ(bogus.Release(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
}  // namespace plx::systools
