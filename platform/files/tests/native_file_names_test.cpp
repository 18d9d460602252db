#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/native.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

using query_file = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
using set_file = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);

class NativeFileNames : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    ASSERT_NE(ntdll, nullptr);
    // Through the generic function type: the resolved entry points have their own signatures.
    using generic = void (*)();
    query = reinterpret_cast<query_file>(reinterpret_cast<generic>(GetProcAddress(ntdll, "NtQueryInformationFile")));
    set = reinterpret_cast<set_file>(reinterpret_cast<generic>(GetProcAddress(ntdll, "NtSetInformationFile")));
    ASSERT_NE(query, nullptr);
    ASSERT_NE(set, nullptr);
    fs::create_directories(machine().host_c("Logs"));
  }

  HANDLE open(const wchar_t* path, DWORD disposition = OPEN_ALWAYS) {
    return CreateFileW(path, DELETE | FILE_READ_DATA | FILE_APPEND_DATA, 7, nullptr, disposition, 0, nullptr);
  }

  std::wstring name_of(HANDLE file, NTSTATUS* status_out = nullptr, ULONG length = 512) {
    std::vector<unsigned char> buffer(length);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = query(file, &io, buffer.data(), length, FileNameInformation);
    if (status_out) *status_out = status;
    const auto* info = reinterpret_cast<const FILE_NAME_INFORMATION*>(buffer.data());
    const std::size_t room = (length - offsetof(FILE_NAME_INFORMATION, FileName)) / sizeof(wchar_t);
    return std::wstring(info->FileName, std::min<std::size_t>(room, info->FileNameLength / sizeof(wchar_t)));
  }

  NTSTATUS rename(HANDLE file, const std::wstring& target, bool replace) {
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFORMATION, FileName) + target.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    info->ReplaceIfExists = replace;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<ULONG>(target.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, target.data(), target.size() * sizeof(wchar_t));
    IO_STATUS_BLOCK io{};
    return set(file, &io, buffer.data(), static_cast<ULONG>(buffer.size()), FileRenameInformation);
  }

  query_file query = nullptr;
  set_file set = nullptr;
};

TEST_F(NativeFileNames, NameFollowsRenamesAndBareNamesStayInTheirFolder) {
  HANDLE file = open(L"C:\\Logs\\a.log");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(name_of(file), L"\\Logs\\a.log");
  NTSTATUS status = STATUS_SUCCESS;
  EXPECT_EQ(name_of(file, &status, offsetof(FILE_NAME_INFORMATION, FileName) + 3 * sizeof(wchar_t)), L"\\Lo");
  EXPECT_EQ(status, STATUS_BUFFER_OVERFLOW);

  EXPECT_EQ(rename(file, L"a.log.old", false), STATUS_SUCCESS);
  EXPECT_EQ(name_of(file), L"\\Logs\\a.log.old");
  EXPECT_TRUE(fs::exists(machine().host_c("Logs/a.log.old")));
  EXPECT_FALSE(fs::exists(machine().host_c("Logs/a.log")));

  HANDLE other = open(L"C:\\Logs\\b.log");
  EXPECT_EQ(rename(other, L"a.log.old", false), STATUS_OBJECT_NAME_COLLISION);
  EXPECT_EQ(rename(other, L"a.log.old", true), STATUS_ACCESS_DENIED);  // the old file is open
  CloseHandle(file);
  EXPECT_EQ(rename(other, L"a.log.old", true), STATUS_SUCCESS);
  EXPECT_EQ(rename(other, L"\\??\\C:\\moved.log", false), STATUS_SUCCESS);
  EXPECT_EQ(name_of(other), L"\\moved.log");
  CloseHandle(other);
}

TEST_F(NativeFileNames, AppendOnlyWritesFromManyHandlesNeverOverlap) {
  constexpr int writers = 8;
  constexpr int lines = 300;
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      // Append data only: every write goes to the end, whatever the others wrote meanwhile.
      HANDLE file = CreateFileW(L"C:\\Logs\\shared.txt", FILE_APPEND_DATA, 7, nullptr, OPEN_ALWAYS, 0, nullptr);
      for (int i = 0; i < lines; ++i) {
        const std::string line = "writer " + std::to_string(w) + " line " + std::to_string(i) +
                                 std::string(40 + w, '.') + "\n";
        DWORD written = 0;
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
      }
      CloseHandle(file);
    });
  }
  for (auto& t : threads) t.join();
  std::ifstream in(machine().host_c("Logs/shared.txt"));
  std::vector<int> next(writers, 0);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    int w = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "writer %d line %d", &w, &i), 2) << line;
    ASSERT_EQ(line, "writer " + std::to_string(w) + " line " + std::to_string(i) + std::string(40 + w, '.'));
    EXPECT_EQ(i, next[w]++);
    ++count;
  }
  EXPECT_EQ(count, writers * lines);
}

}  // namespace
