/*
 * Checks the simulated machine's native calls against the values Windows gives: status conversion,
 * module lookup by address, process queries, memory reads and the shutdown flag. The process tests
 * start a waiting child, ask for its PEB address and let image_from_peb follow the pointers to the
 * image path. That walk takes its read function as a parameter, so it serves both
 * ReadProcessMemory and the NtWow64 call. NativeWow64 runs an x86 process on an x64 machine, where
 * a 32-bit and a 64-bit PEB exist side by side. Several outputs start with a value the call must
 * overwrite, so an untouched output fails the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/modules/detail/module_table.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/base/native.h"
#include "platform/processes/processes.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/processes/tests/process_test_support.h"
#include "platform/base/wide.h"

namespace {

using plx::platform::machine_profile;
namespace native = plx::platform::native;

constexpr const wchar_t* k_peer = plx::testing::k_installed_peer;

class NativeStatus : public plx::testing::machine_test {};
class NativeRuntime : public plx::testing::machine_test {};

TEST_F(NativeStatus, ToWindowsErrors) {
  struct row {
    NTSTATUS status;
    ULONG error;
  };
  // Two rules cover statuses that are not plain table entries. A status with facility 7 carries a
  // Win32 error in its low 16 bits, so 0x80070057 gives 0x57, which is 87. A status without a
  // known translation gives ERROR_MR_MID_NOT_FOUND.
  const row rows[] = {
      {STATUS_SUCCESS, ERROR_SUCCESS},
      {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
      {STATUS_NOT_FOUND, 1168},
      {STATUS_ACCESS_DENIED, 5},
      {STATUS_OBJECT_NAME_NOT_FOUND, 2},
      {STATUS_OBJECT_PATH_NOT_FOUND, 3},
      {STATUS_NO_MEMORY, 8},
      {STATUS_BUFFER_TOO_SMALL, 122},
      {STATUS_BUFFER_OVERFLOW, 234},
      {STATUS_INFO_LENGTH_MISMATCH, 24},
      {STATUS_INVALID_HANDLE, 6},
      {STATUS_SHARING_VIOLATION, 32},
      {STATUS_OBJECT_NAME_COLLISION, 183},
      {STATUS_NOT_IMPLEMENTED, 1},
      {STATUS_PARTIAL_COPY, 299},
      {STATUS_END_OF_FILE, 38},
      {STATUS_PENDING, 997},
      {STATUS_CANCELLED, 995},
      {STATUS_ACCESS_VIOLATION, 998},
      {STATUS_NOT_SUPPORTED, 50},
      {STATUS_INVALID_INFO_CLASS, 87},
      {STATUS_NOT_A_REPARSE_POINT, 4390},
      {static_cast<NTSTATUS>(0xC0070005), 5},      // a Win32 error carried as a status
      {static_cast<NTSTATUS>(0x80070057), 87},
      {static_cast<NTSTATUS>(0xE0001234), 0xE0001234},  // customer bit: passed through
      {static_cast<NTSTATUS>(0xC0000FFF), ERROR_MR_MID_NOT_FOUND},
      {static_cast<NTSTATUS>(0x00000001), ERROR_MR_MID_NOT_FOUND},
  };
  for (const row& r : rows) {
    // The status is printed in hex so that a failure names its row.
    EXPECT_EQ(RtlNtStatusToDosError(r.status), r.error) << std::hex << static_cast<ULONG>(r.status);
  }
}

TEST_F(NativeRuntime, ModuleOfAnAddress) {
  // Starts as a non-null address that is no module, so the comparison with the result shows that
  // the call wrote it.
  PVOID base = reinterpret_cast<PVOID>(1);
  // A function of the platform library lies in the platform library's module, not the program's.
  PVOID found = RtlPcToFileHeader(reinterpret_cast<PVOID>(&RtlNtStatusToDosError), &base);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, base);
  EXPECT_NE(found, GetModuleHandleW(nullptr));
  // Static, so that it lies in the program's image; an automatic variable would be on the stack,
  // outside the module.
  static int in_program = 0;
  EXPECT_EQ(RtlPcToFileHeader(&in_program, &base), GetModuleHandleW(nullptr));
  EXPECT_EQ(RtlPcToFileHeader(reinterpret_cast<PVOID>(16), &base), nullptr);
  // The previous lookup left the program's module here, so null shows that a failed lookup clears
  // the output.
  EXPECT_EQ(base, nullptr);
  EXPECT_FALSE(RtlDllShutdownInProgress());
}

// Follows PEB -> parameters -> image path text through the 64-bit or 32-bit layout with `read`.
template <typename Read>
std::wstring image_from_peb(ULONGLONG peb, bool layout32, Read read) {
  // Must start at zero: the 32-bit layout reads 4 bytes into this 8-byte value, and the upper half
  // has to stay clear. The same holds for the text pointer below.
  ULONGLONG params = 0;
  // A failed step returns its own marker, so a failing comparison shows how far the walk got.
  if (!read(peb + (layout32 ? 0x10 : 0x20), &params, layout32 ? 4 : 8)) return L"<peb>";
  USHORT length = 0;
  ULONGLONG text = 0;
  // The image path is a counted string: a 2-byte length, then the text pointer at the next
  // pointer-aligned offset. With 64-bit parameters at P the length is at P + 0x60 and the pointer
  // at P + 0x68; with 32-bit ones they are at P + 0x38 and P + 0x3C.
  const ULONGLONG image = params + (layout32 ? 0x38 : 0x60);
  if (!read(image, &length, 2) || !read(image + (layout32 ? 4 : 8), &text, layout32 ? 4 : 8)) return L"<params>";
  // The length counts bytes, not characters, and leaves out the terminator. With 4-byte wide
  // characters a length of 40 makes a string of 10.
  std::wstring out(length / sizeof(wchar_t), L'\0');
  if (length && !read(text, out.data(), length)) return L"<text>";
  return out;
}

class NativeProcess : public plx::testing::waiting_peer_test {
 protected:
  // Succeeds only when the full size was copied; a partial read counts as a failure, so the walk
  // never goes on with a half-filled value.
  static bool read(HANDLE process, ULONGLONG address, void* out, SIZE_T size) {
    SIZE_T got = 0;
    return ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address), out, size, &got) && got == size;
  }
};

TEST_F(NativeProcess, BasicInformationAndPebOfAChild) {
  PROCESS_INFORMATION pi = start_waiting();
  // Both rights are needed: the queries use the first, the PEB walk through ReadProcessMemory the
  // second.
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pi.dwProcessId);
  ASSERT_NE(h, nullptr);

  PROCESS_BASIC_INFORMATION pbi{};
  ULONG returned = 0;
  ASSERT_EQ(NtQueryInformationProcess(h, ProcessBasicInformation, &pbi, sizeof pbi, &returned), STATUS_SUCCESS);
  EXPECT_EQ(returned, sizeof pbi);
  EXPECT_EQ(pbi.UniqueProcessId, pi.dwProcessId);
  EXPECT_EQ(pbi.InheritedFromUniqueProcessId, GetCurrentProcessId());
  EXPECT_EQ(pbi.ExitStatus, static_cast<NTSTATUS>(STILL_ACTIVE));
  EXPECT_EQ(reinterpret_cast<ULONGLONG>(pbi.PebBaseAddress), native::k_peb64);

  // Zero is the right answer for a process outside WOW64, so the variable starts at 1 to show that
  // the call stored it. The protection byte below starts at 0xFF for the same reason.
  ULONG_PTR peb32 = 1;
  ASSERT_EQ(NtQueryInformationProcess(h, ProcessWow64Information, &peb32, sizeof peb32, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(peb32, 0u);
  UCHAR protection = 0xFF;
  ASSERT_EQ(NtQueryInformationProcess(h, ProcessProtectionInformation, &protection, 1, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(protection, 0);

  const std::wstring image = image_from_peb(native::k_peb64, false, [&](ULONGLONG a, void* out, SIZE_T n) {
    return read(h, a, out, n);
  });
  EXPECT_EQ(image, k_peer);
  // The descriptor's lengths count the bytes of this build's wide characters.
  USHORT lengths[2] = {};
  ASSERT_TRUE(read(h, native::k_params64 + 0x60, lengths, sizeof lengths));
  EXPECT_EQ(lengths[0], std::wcslen(k_peer) * sizeof(wchar_t));
  // The second length is the buffer's capacity, which includes the terminator: 10 characters of 4
  // bytes give 40 and 44.
  EXPECT_EQ(lengths[1], lengths[0] + sizeof(wchar_t));

  CloseHandle(h);
  stop(pi);
}

TEST_F(NativeProcess, QueryFailures) {
  HANDLE self = GetCurrentProcess();
  PROCESS_BASIC_INFORMATION pbi{};
  ULONG returned = 0;
  EXPECT_EQ(NtQueryInformationProcess(self, ProcessBasicInformation, &pbi, sizeof pbi - 1, &returned),
            STATUS_INFO_LENGTH_MISMATCH);
  // Even when the buffer is one byte short, the call reports the size it needs.
  EXPECT_EQ(returned, sizeof pbi);
  EXPECT_EQ(NtQueryInformationProcess(self, static_cast<PROCESSINFOCLASS>(7), &pbi, sizeof pbi, nullptr),
            STATUS_INVALID_INFO_CLASS);
  EXPECT_EQ(NtQueryInformationProcess(reinterpret_cast<HANDLE>(0x1234), ProcessBasicInformation, &pbi,
                                      sizeof pbi, nullptr),
            STATUS_INVALID_HANDLE);

  PROCESS_INFORMATION pi = start_waiting();
  // A valid handle that lacks the query and read rights, so the errors below must be access denied
  // and not invalid handle.
  HANDLE terminate_only = OpenProcess(PROCESS_TERMINATE, FALSE, pi.dwProcessId);
  EXPECT_EQ(NtQueryInformationProcess(terminate_only, ProcessBasicInformation, &pbi, sizeof pbi, nullptr),
            STATUS_ACCESS_DENIED);
  char byte = 0;
  EXPECT_FALSE(ReadProcessMemory(terminate_only, reinterpret_cast<LPCVOID>(native::k_peb64), &byte, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(terminate_only);
  stop(pi);
}

TEST_F(NativeProcess, ReadsStopAtTheSimulatedBlocks) {
  HANDLE self = GetCurrentProcess();
  // The current process's image path is the one GetModuleFileNameW(NULL) gives.
  EXPECT_EQ(image_from_peb(native::k_peb64, false,
                           [&](ULONGLONG a, void* out, SIZE_T n) { return read(self, a, out, n); }),
            plx::platform::detail::process_image_path());

  char buffer[64];
  SIZE_T got = 99;
  // The 8 bytes end exactly where the PEB begins, so none can be copied and the count drops from
  // 99 to 0.
  EXPECT_FALSE(ReadProcessMemory(self, reinterpret_cast<LPCVOID>(native::k_peb64 - 8), buffer, 8, &got));
  EXPECT_EQ(GetLastError(), ERROR_PARTIAL_COPY);
  EXPECT_EQ(got, 0u);
  // Running past the end of the PEB copies what lies inside it.
  got = 0;
  // The PEB block is 0x380 bytes long. Reading 32 bytes from offset 0x370 finds 16 inside it, and
  // the call fails but still reports those 16.
  EXPECT_FALSE(ReadProcessMemory(self, reinterpret_cast<LPCVOID>(native::k_peb64 + 0x380 - 16), buffer, 32, &got));
  EXPECT_EQ(GetLastError(), ERROR_PARTIAL_COPY);
  EXPECT_EQ(got, 16u);
  // The source is readable here, so the error concerns the null destination.
  EXPECT_FALSE(ReadProcessMemory(self, reinterpret_cast<LPCVOID>(native::k_peb64), nullptr, 8, &got));
  EXPECT_EQ(GetLastError(), ERROR_NOACCESS);
  // No 32-bit blocks outside WOW64.
  EXPECT_FALSE(ReadProcessMemory(self, reinterpret_cast<LPCVOID>(native::k_peb32), buffer, 4, &got));
  EXPECT_EQ(GetLastError(), ERROR_PARTIAL_COPY);
}

class NativeWow64 : public NativeProcess {
 protected:
  // Six processors are set so that the tests below can recognise the profile's count in the
  // affinity mask and in the system information.
  machine_profile profile() const override {
    machine_profile p;
    p.architecture = L"x64";
    p.process_architecture = L"x86";
    p.processors = 6;
    return p;
  }
};

TEST_F(NativeWow64, BothViewsOfAChild) {
  PROCESS_INFORMATION pi = start_waiting();
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pi.dwProcessId);
  ASSERT_NE(h, nullptr);

  ULONG_PTR peb32 = 0;
  ASSERT_EQ(NtQueryInformationProcess(h, ProcessWow64Information, &peb32, sizeof peb32, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(peb32, native::k_peb32);
  PROCESS_BASIC_INFORMATION pbi{};
  ASSERT_EQ(NtQueryInformationProcess(h, ProcessBasicInformation, &pbi, sizeof pbi, nullptr), STATUS_SUCCESS);
  // The plain query gives a WOW64 process's 32-bit PEB; the 64-bit one comes from the NtWow64
  // query below.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(pbi.PebBaseAddress), native::k_peb32);
  EXPECT_EQ(image_from_peb(peb32, true, [&](ULONGLONG a, void* out, SIZE_T n) { return read(h, a, out, n); }),
            k_peer);

  PROCESS_BASIC_INFORMATION64 pbi64{};
  ASSERT_EQ(NtWow64QueryInformationProcess64(h, ProcessBasicInformation, &pbi64, sizeof pbi64, nullptr),
            STATUS_SUCCESS);
  EXPECT_EQ(pbi64.PebBaseAddress, native::k_peb64);
  EXPECT_EQ(pbi64.InheritedFromUniqueProcessId, GetCurrentProcessId());
  // One bit for each of the 6 processors: (1 << 6) - 1 = 0x3F.
  EXPECT_EQ(pbi64.AffinityMask, 0x3Fu);
  // Gives the NtWow64 read the same shape and all-or-nothing rule as read, so image_from_peb can
  // use it.
  const auto read64 = [&](ULONGLONG a, void* out, SIZE_T n) {
    ULONGLONG got = 0;
    return NtWow64ReadVirtualMemory64(h, a, out, n, &got) == STATUS_SUCCESS && got == n;
  };
  EXPECT_EQ(image_from_peb(pbi64.PebBaseAddress, false, read64), k_peer);
  char buffer[8];
  ULONGLONG got = 5;
  // No block is mapped at this address, so the count must fall from 5 to 0.
  EXPECT_EQ(NtWow64ReadVirtualMemory64(h, 0x1000, buffer, sizeof buffer, &got), STATUS_PARTIAL_COPY);
  EXPECT_EQ(got, 0u);

  CloseHandle(h);
  stop(pi);
}

TEST_F(NativeWow64, NativeSystemInformation) {
  SYSTEM_PROCESSOR_INFORMATION processor{};
  ULONG returned = 0;
  ASSERT_EQ(NtWow64GetNativeSystemInformation(SystemProcessorInformation, &processor, sizeof processor, &returned),
            STATUS_SUCCESS);
  EXPECT_EQ(returned, sizeof processor);
  // The native call describes the machine, so it says AMD64 although the process is x86.
  EXPECT_EQ(processor.ProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  SYSTEM_BASIC_INFORMATION basic{};
  ASSERT_EQ(NtWow64GetNativeSystemInformation(SystemBasicInformation, &basic, sizeof basic, nullptr),
            STATUS_SUCCESS);
  EXPECT_EQ(basic.NumberOfProcessors, 6);
  EXPECT_EQ(basic.PageSize, 4096u);
  // A buffer that is too large fails as well: the size must match exactly.
  EXPECT_EQ(NtWow64GetNativeSystemInformation(SystemBasicInformation, &basic, sizeof basic + 1, nullptr),
            STATUS_INFO_LENGTH_MISMATCH);
  EXPECT_EQ(NtWow64GetNativeSystemInformation(static_cast<SYSTEM_INFORMATION_CLASS>(5), &basic, sizeof basic,
                                              nullptr),
            STATUS_INVALID_INFO_CLASS);
}

// A program that ends through ExitProcess sees the shutdown flag in its static destructors.
class NativeShutdown : public plx::testing::machine_test {};

// The flag is set only while a process ends, so a separate program has to observe it and leave the
// result in a file.
TEST_F(NativeShutdown, FlagIsSetOnceTheProcessEnds) {
  plx::testing::install_peer(machine().host_c("Program Files/Test/probe.exe"), "shutdown_probe");
  // The path has a space, so it is quoted. CreateProcessW takes a writable command line, hence a
  // string of its own and not a literal.
  std::wstring line = L"\"C:\\Program Files\\Test\\probe.exe\" C:\\probe.txt";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // The marker is written as the program ends, so the test must wait for the exit before it reads
  // the code or the file.
  plx::testing::wait_signalled(pi.hProcess);
  DWORD code = 1;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0u) << "the flag was already set while the program ran";
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::ifstream marker(machine().host_c("probe.txt"));
  std::string text;
  std::getline(marker, text);
  EXPECT_EQ(text, "shutdown=1");
}

}  // namespace
