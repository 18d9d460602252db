// The case-sensitivity flag of directories (FileCaseSensitiveInformation): kept with the folder, answered by
// queries, refused where Windows refuses it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/base/native.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// Querying needs the read right and setting the write right; one handle with both serves either
// call.
constexpr ACCESS_MASK k_attributes = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory. Plain files open this way
// too, which the refusal table relies on.
HANDLE open_directory(const wchar_t* path, ACCESS_MASK access = k_attributes) {
  return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

NTSTATUS query(HANDLE handle, ULONG& flags, ULONG length = sizeof(FILE_CASE_SENSITIVE_INFORMATION)) {
  // Starts with all bits set, so a query that reports success without filling the field in is
  // noticed. After a failure the caller's flags hold whatever the structure then contains and mean
  // nothing.
  FILE_CASE_SENSITIVE_INFORMATION info{0xFFFFFFFF};
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = NtQueryInformationFile(handle, &io, &info, length, FileCaseSensitiveInformation);
  flags = info.Flags;
  if (status == STATUS_SUCCESS) {
    EXPECT_EQ(io.Information, sizeof info);
  }
  return status;
}

// The length can be passed apart from the structure, so that a test can claim a buffer that is too
// short.
NTSTATUS set(HANDLE handle, ULONG flags, ULONG length = sizeof(FILE_CASE_SENSITIVE_INFORMATION)) {
  FILE_CASE_SENSITIVE_INFORMATION info{flags};
  IO_STATUS_BLOCK io{};
  return NtSetInformationFile(handle, &io, &info, length, FileCaseSensitiveInformation);
}

// The flags of the directory at `path`, read through a handle of its own; ~0 when the query fails.
ULONG flags_of(const wchar_t* path) {
  // Asks for the read right alone, as a query needs no more. The handle is fresh, so the answer
  // comes from what is stored with the directory and not from an earlier handle's state.
  const HANDLE h = open_directory(path, FILE_READ_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return ~0u;
  ULONG flags = 0;
  const NTSTATUS status = query(h, flags);
  CloseHandle(h);
  return status == STATUS_SUCCESS ? flags : ~0u;
}

// Inner shows whether the flag spreads to children, Other whether it spreads to siblings, and
// Name.txt serves as the plain file. The base SetUp has to run first, since machine() is used
// right after it.
class CaseSensitivity : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    fs::create_directories(machine().host_c("Src/Inner"));
    fs::create_directories(machine().host_c("Other"));
    std::ofstream(machine().host_c("Src/Name.txt")) << "x";
  }
};

TEST_F(CaseSensitivity, TheFlagStaysWithTheDirectory) {
  EXPECT_EQ(flags_of(L"C:\\Src"), 0u) << "off unless set";
  const HANDLE dir = open_directory(L"C:\\Src");
  ASSERT_NE(dir, INVALID_HANDLE_VALUE);
  ASSERT_EQ(set(dir, FILE_CS_FLAG_CASE_SENSITIVE_DIR), STATUS_SUCCESS);
  ULONG flags = 0;
  ASSERT_EQ(query(dir, flags), STATUS_SUCCESS);
  EXPECT_EQ(flags, FILE_CS_FLAG_CASE_SENSITIVE_DIR);
  // Closed before the checks that follow, so that they depend on the stored flag and no open
  // handle stands in the way of the move.
  CloseHandle(dir);

  EXPECT_EQ(flags_of(L"C:\\src"), FILE_CS_FLAG_CASE_SENSITIVE_DIR) << "a new handle reads what was stored";
  EXPECT_EQ(flags_of(L"C:\\Src\\Inner"), 0u) << "the flag is the directory's own";
  EXPECT_EQ(flags_of(L"C:\\Other"), 0u);
  ASSERT_TRUE(MoveFileExW(L"C:\\Src", L"C:\\Moved", 0));
  EXPECT_EQ(flags_of(L"C:\\Moved"), FILE_CS_FLAG_CASE_SENSITIVE_DIR) << "a move keeps it";

  // Reported only: names inside still resolve without regard to case.
  const HANDLE file = CreateFileW(L"C:\\MOVED\\NAME.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);

  const HANDLE again = open_directory(L"C:\\Moved");
  // Writing 0 clears the flag again, so it can be switched both ways.
  ASSERT_EQ(set(again, 0), STATUS_SUCCESS);
  CloseHandle(again);
  EXPECT_EQ(flags_of(L"C:\\Moved"), 0u);
}

TEST_F(CaseSensitivity, RefusalsAsOnWindows) {
  // A scoped enumeration keeps these names from hiding the functions query and set, which the loop
  // below calls.
  enum class call { query, set };
  struct row {
    const char* what;
    const wchar_t* path;
    ACCESS_MASK access;
    call operation;
    ULONG flags;
    ULONG length;
    NTSTATUS status;
  };
  constexpr ULONG size = sizeof(FILE_CASE_SENSITIVE_INFORMATION);
  // In the query rows the flags column is unused. The unknown value 3 contains the valid bit 1, so
  // the whole request must be refused rather than its known part applied. The length 2 is shorter
  // than the 4 bytes of the structure.
  const row rows[] = {
      {"set without FILE_WRITE_ATTRIBUTES", L"C:\\Src", FILE_GENERIC_READ, call::set, 1, size, STATUS_ACCESS_DENIED},
      {"set on a file", L"C:\\Src\\Name.txt", k_attributes, call::set, 1, size, STATUS_INVALID_PARAMETER},
      {"query of a file", L"C:\\Src\\Name.txt", k_attributes, call::query, 0, size, STATUS_INVALID_PARAMETER},
      {"an unknown flag", L"C:\\Src", k_attributes, call::set, 3, size, STATUS_INVALID_PARAMETER},
      {"a short query buffer", L"C:\\Src", k_attributes, call::query, 0, 2, STATUS_INFO_LENGTH_MISMATCH},
      {"a short set buffer", L"C:\\Src", k_attributes, call::set, 1, 2, STATUS_INFO_LENGTH_MISMATCH},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const HANDLE h = open_directory(r.path, r.access);
    // The open itself must succeed in every row, so that the refusal comes from the information
    // call.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ULONG flags = 0;
    EXPECT_EQ(r.operation == call::set ? set(h, r.flags, r.length) : query(h, flags, r.length), r.status);
    CloseHandle(h);
  }
  // All set rows on the directory use the same C:\Src, whose flag starts off, so one check at the
  // end covers them together.
  EXPECT_EQ(flags_of(L"C:\\Src"), 0u) << "no refused call changed the flag";
}

TEST_F(CaseSensitivity, ALinkReachesItsTargetsFlag) {
  ASSERT_TRUE(CreateSymbolicLinkW(L"C:\\Link", L"C:\\Src", SYMBOLIC_LINK_FLAG_DIRECTORY));
  // Opened without FILE_FLAG_OPEN_REPARSE_POINT, the link is followed and the handle refers to
  // C:\Src.
  const HANDLE through = open_directory(L"C:\\Link");
  ASSERT_NE(through, INVALID_HANDLE_VALUE);
  ASSERT_EQ(set(through, FILE_CS_FLAG_CASE_SENSITIVE_DIR), STATUS_SUCCESS);
  CloseHandle(through);
  EXPECT_EQ(flags_of(L"C:\\Src"), FILE_CS_FLAG_CASE_SENSITIVE_DIR);
  // The link itself, opened as such, is no directory of its own to mark.
  const HANDLE link = CreateFileW(L"C:\\Link", k_attributes, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(link, INVALID_HANDLE_VALUE);
  ULONG flags = 0;
  EXPECT_EQ(query(link, flags), STATUS_INVALID_PARAMETER);
  // Uses 0 on purpose: had the call passed through to the target, it would have cleared the flag
  // that the last line of the test expects to be still set.
  EXPECT_EQ(set(link, 0), STATUS_INVALID_PARAMETER);
  CloseHandle(link);
  EXPECT_EQ(flags_of(L"C:\\Src"), FILE_CS_FLAG_CASE_SENSITIVE_DIR);
}

// The class by Windows version: it came with 10.0.17134.
struct version_case {
  DWORD major, minor, build;
  // The status expected from both the set and the query on that build.
  NTSTATUS status;
};

// Each parameter's version becomes the profile of the machine the test runs on, so one test body
// covers every build listed below.
class CaseSensitivityByBuild : public plx::testing::machine_test, public ::testing::WithParamInterface<version_case> {
 protected:
  plx::platform::machine_profile profile() const override {
    return plx::testing::windows_version(GetParam().major, GetParam().minor, GetParam().build);
  }
};

TEST_P(CaseSensitivityByBuild, TheClassExistsFrom17134On) {
  fs::create_directories(machine().host_c("Src"));
  const HANDLE dir = open_directory(L"C:\\Src");
  // The directory opens on every build; the version affects the information class alone.
  ASSERT_NE(dir, INVALID_HANDLE_VALUE);
  EXPECT_EQ(set(dir, FILE_CS_FLAG_CASE_SENSITIVE_DIR), GetParam().status);
  ULONG flags = 0;
  EXPECT_EQ(query(dir, flags), GetParam().status);
  // Where the class is refused, the query has filled in nothing worth comparing.
  if (GetParam().status == STATUS_SUCCESS) {
    EXPECT_EQ(flags, FILE_CS_FLAG_CASE_SENSITIVE_DIR);
  }
  CloseHandle(dir);
}

// 17133 and 17134 are neighbours and pin the boundary exactly; the other builds show that the
// answer holds further away on both sides.
INSTANTIATE_TEST_SUITE_P(Builds, CaseSensitivityByBuild,
                         ::testing::Values(version_case{6, 3, 9600, STATUS_INVALID_INFO_CLASS},
                                           version_case{10, 0, 16299, STATUS_INVALID_INFO_CLASS},
                                           version_case{10, 0, 17133, STATUS_INVALID_INFO_CLASS},
                                           version_case{10, 0, 17134, STATUS_SUCCESS},
                                           version_case{10, 0, 22631, STATUS_SUCCESS}));

}  // namespace
