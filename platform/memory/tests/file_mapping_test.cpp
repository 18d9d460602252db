#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/base/errors.h"
#include "platform/memory/file_mapping.h"
#include "platform/files/files.h"
#include "platform/memory/memory_regions.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

extern char** environ;

namespace {

class FileMapping : public plx::testing::machine_test {};

TEST_F(FileMapping, FileBackedViewsShareTheFile) {
  HANDLE f = CreateFileW(L"C:\\map.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);  // empty file, no size
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 100000, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetFileSize(f, nullptr), 100000u);  // a writable section grows its file

  auto* a = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  auto* b = static_cast<char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 65536, 16));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::memcpy(a + 65536, "seen", 4);
  EXPECT_EQ(std::memcmp(b, "seen", 4), 0);
  EXPECT_TRUE(FlushViewOfFile(a + 65536, 4));
  char buf[4];
  DWORD n;
  SetFilePointer(f, 65536, nullptr, FILE_BEGIN);
  ASSERT_TRUE(ReadFile(f, buf, 4, &n, nullptr));
  EXPECT_EQ(std::memcmp(buf, "seen", 4), 0);

  struct row {
    DWORD access, offset;
    SIZE_T bytes;
    DWORD error;
  };
  const row rows[] = {
      {FILE_MAP_READ, 100, 0, ERROR_MAPPED_ALIGNMENT},
      {FILE_MAP_READ, 0, 200000, ERROR_ACCESS_DENIED},
      {FILE_MAP_READ, 131072, 0, ERROR_ACCESS_DENIED},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(MapViewOfFile(m, r.access, 0, r.offset, r.bytes), nullptr);
    EXPECT_EQ(GetLastError(), r.error) << r.offset << " " << r.bytes;
  }
  EXPECT_TRUE(UnmapViewOfFile(a));
  EXPECT_FALSE(UnmapViewOfFile(a));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_FALSE(UnmapViewOfFile(b + 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  // The view outlives both handles.
  CloseHandle(m);
  CloseHandle(f);
  EXPECT_EQ(std::memcmp(b, "seen", 4), 0);
  EXPECT_TRUE(UnmapViewOfFile(b));

  // Protection must fit the handle and the view.
  f = CreateFileW(L"C:\\map.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 200000, nullptr), nullptr);
  CloseHandle(m);
  CloseHandle(f);
  EXPECT_EQ(CreateFileMappingW(reinterpret_cast<HANDLE>(0x7770), nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileMapping, VirtualQueryAnswersForViewsInWholePages) {
  HANDLE f = CreateFileW(L"C:\\query.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 100000, nullptr);
  ASSERT_NE(m, nullptr);
  auto* view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  const auto page = static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE));  // the host pages that back the views
  const SIZE_T pages_end = (100000 + page - 1) / page * page;
  for (const SIZE_T at : {SIZE_T{0}, SIZE_T{70000}, SIZE_T{99999}}) {
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_EQ(VirtualQuery(view + at, &info, sizeof info), sizeof info) << at;
    EXPECT_EQ(info.AllocationBase, view);
    EXPECT_EQ(static_cast<char*>(info.BaseAddress), view + at / page * page);
    EXPECT_EQ(info.RegionSize, pages_end - at / page * page) << at;
    EXPECT_EQ(info.Type, MEM_MAPPED);
    EXPECT_EQ(info.State, MEM_COMMIT);
  }
  MEMORY_BASIC_INFORMATION info{};
  EXPECT_EQ(VirtualQuery(view, &info, sizeof info - 1), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  int local = 0;
  ASSERT_EQ(VirtualQuery(&local, &info, sizeof info), sizeof info) << "not a view: the stack's region";
  EXPECT_EQ(info.Type, MEM_PRIVATE);
  EXPECT_LE(static_cast<char*>(info.AllocationBase), reinterpret_cast<char*>(&local));
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_EQ(VirtualQuery(view, &info, sizeof info), 0u) << "a view no more";
  CloseHandle(m);
  CloseHandle(f);
}

TEST_F(FileMapping, NamedMemoryIsSharedUntilTheLastHandle) {
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, L"Zero"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HANDLE a = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"Local\\DoradTest");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"doradtest");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  auto* pa = static_cast<char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* pb = static_cast<char*>(MapViewOfFile(b, FILE_MAP_READ, 0, 0, 0));
  std::strcpy(pa, "ping");
  EXPECT_STREQ(pb, "ping");
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, L"Global\\DoradTest"), nullptr);  // another namespace
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // Another process of the machine sees the same memory.
  const std::string program = plx::testing::peer_program("file_mapper").string();
  std::vector<std::string> env = {"DORAD_MACHINE_ROOT=" + machine().root().string()};
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("DORAD_", 0) != 0) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string name = "DoradTest";
  char* argv[] = {const_cast<char*>(program.c_str()), name.data(), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_STREQ(pb + 64, "pong");

  UnmapViewOfFile(pa);
  UnmapViewOfFile(pb);
  CloseHandle(a);
  HANDLE c = OpenFileMappingW(FILE_MAP_READ, FALSE, L"DoradTest");
  EXPECT_NE(c, nullptr);  // b still holds it
  CloseHandle(c);
  CloseHandle(b);
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, L"DoradTest"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE fresh = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DoradTest");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  auto* pf = static_cast<char*>(MapViewOfFile(fresh, FILE_MAP_READ, 0, 0, 0));
  EXPECT_EQ(pf[0], '\0');  // a new mapping starts zeroed
  UnmapViewOfFile(pf);
  CloseHandle(fresh);
}

}  // namespace
