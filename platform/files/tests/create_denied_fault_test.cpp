#include <string>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

class CreateDeniedFault : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["faults"]["create_denied"].append("C:\\Locked");
    return p;
  }
};

TEST_F(CreateDeniedFault, FoldersDirectlyInsideTheListedOneAreRefused) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Locked", nullptr));
  const struct {
    const wchar_t* path;
    bool made;
  } rows[] = {{L"C:\\locked\\New", false}, {L"C:\\Lockedness", true}, {L"C:\\Other\\", true}};
  for (const auto& row : rows) {
    SetLastError(0);
    EXPECT_EQ(CreateDirectoryW(row.path, nullptr), row.made ? TRUE : FALSE) << row.path;
    if (!row.made) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << row.path;
    }
    EXPECT_EQ(GetFileAttributesW(row.path) != INVALID_FILE_ATTRIBUTES, row.made) << row.path;
  }
}

}  // namespace
