// Clean-up of superseded package files: which versions go, which stay, and the per-part prefix.
#include "packages/diff/obsolete_packages.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

class ObsoletePackages : public testing::machine_test {
 protected:
  void Make(std::initializer_list<const char*> names) {
    std::filesystem::create_directories(machine().host_c("pkg"));
    for (const char* name : names) std::ofstream(machine().host_c(std::string("pkg/") + name)) << name;
  }
  std::set<std::string> Left() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(machine().host_c("pkg"))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(ObsoletePackages, OlderVersionsGoExceptTheOneToKeep) {
  Make({"x-15.vpx", "x-19.vpx", "x-1a.vpx", "x-1b.vpx", "xy-10.vpx", "x-12.txt"});
  EXPECT_TRUE(DeleteObsoletePackages(L"C:\\pkg", L"x", 0x1a, false, 0x15));
  EXPECT_EQ(Left(), (std::set<std::string>{"x-15.vpx", "x-1a.vpx", "x-1b.vpx", "xy-10.vpx", "x-12.txt"}));
  EXPECT_FALSE(DeleteObsoletePackages(L"C:\\pkg", L"x", 0x1a, false, 0x15)) << "nothing more to delete";
  // Newer ones too when asked; without a version to keep the older one goes as well.
  EXPECT_TRUE(DeleteObsoletePackages(L"C:\\pkg", L"x", 0x1a, true, kKeepNoVersion));
  EXPECT_EQ(Left(), (std::set<std::string>{"x-1a.vpx", "xy-10.vpx", "x-12.txt"}));
}

TEST_F(ObsoletePackages, DiffsAreJudgedByTheirFromVersionAndPartsByTheirPrefix) {
  Make({"core-20-21.vpx", "core-21-22.vpx", "core-22.vpx", "part-pgm-a0.vpx", "part-pgm-b0.vpx", "part-pgm-zz.vpx"});
  EXPECT_TRUE(DeleteObsoletePackages(L"C:\\pkg", L"core", 0x21, false, kKeepNoVersion));
  EXPECT_TRUE(DeletePartObsoletePackages(L"C:\\pkg", L"pgm", 0xb0, false, kKeepNoVersion));
  // "zz" is no version: "part-pgm-zz.vpx" is another part's package and stays.
  EXPECT_EQ(Left(), (std::set<std::string>{"core-21-22.vpx", "core-22.vpx", "part-pgm-b0.vpx", "part-pgm-zz.vpx"}));
  EXPECT_FALSE(DeleteObsoletePackages(L"C:\\missing", L"core", 0x21, false, kKeepNoVersion));
  EXPECT_EQ(JoinWithUnderscore(L"setup", L"x64"), L"setup_x64");
}

TEST_F(ObsoletePackages, OnlyAHexadecimalSuffixIsAVersionOfThePackage) {
  // Siblings whose names start with the package's name and a dash are other packages, whatever they hold.
  Make({"x-lang.vpx", "x-0a-lang.vpx", "x-1-.vpx", "x-.vpx", "x-10.txt.vpx", "x-1f.VPX", "x-5-6.vpx", "x-40.vpx"});
  EXPECT_TRUE(DeleteObsoletePackages(L"C:\\pkg", L"x", 0x30, false, kKeepNoVersion));
  EXPECT_EQ(Left(), (std::set<std::string>{"x-lang.vpx", "x-0a-lang.vpx", "x-1-.vpx", "x-.vpx", "x-10.txt.vpx",
                                           "x-40.vpx"}));
}

}  // namespace
}  // namespace plx::mervik
