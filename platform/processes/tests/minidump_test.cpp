/*
 * Writes minidumps of the test process itself through MiniDumpWriteDump from the machine's
 * dbghelp.dll and reads them back with minidump_reader. One thread parks in a known function and
 * publishes its context and id, so the test can pass them in as an exception and look for the same
 * values in the dump. A second fixture refuses one dump type through its profile to check the
 * failure path. The last test needs no fixture: it asks for a live kernel dump and expects an
 * error status.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/wide.h"
#include "platform/windows.h"
#include "platform/processes/dbghelp.h"
#include "platform/processes/debug_control.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/minidump_reader.h"

namespace {

// Shared by the test and the parked thread, which fills context and id before it signals ready;
// the test reads them after that signal. The object lives on the test's stack, so the test waits
// for the thread to end before it returns.
struct parked {
  HANDLE ready = nullptr;
  HANDLE release = nullptr;
  CONTEXT context{};
  DWORD id = 0;
};

// The known function the dumped thread stops in: its context is captured here and it waits here.
[[gnu::noinline]] void park_in_known_function(parked* p) {
  RtlCaptureContext(&p->context);
  p->id = GetCurrentThreadId();
  SetEvent(p->ready);
  // The wait keeps this frame in place while the dump is written, so the captured Rsp still points
  // into live stack.
  WaitForSingleObject(p->release, INFINITE);
}

DWORD WINAPI parked_thread(LPVOID context) {
  park_in_known_function(static_cast<parked*>(context));
  return 0;
}

MINIDUMPWRITEDUMP dump_entry() {
  const std::wstring path = plx::platform::current_machine().system_dir() + L"\\dbghelp.dll";
  HMODULE dbghelp = LoadLibraryW(path.c_str());
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. The
  // library is not freed here, so the returned pointer stays callable.
  EXPECT_NE(dbghelp, nullptr);
  return reinterpret_cast<MINIDUMPWRITEDUMP>(reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
}

class Minidump : public plx::testing::machine_test {
 protected:
  HANDLE create(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  }
};

TEST_F(Minidump, AThreadStoppedInAKnownFunctionDecodesWithItsRecordContextCommentAndStreams) {
  parked p;
  p.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  p.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, parked_thread, &p, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(p.ready, INFINITE), WAIT_OBJECT_0);

  // No fault happens; the record is made up around the captured Rip. For an access violation the
  // two parameters 1 and 0 mean a write to address 0.
  EXCEPTION_RECORD record{};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  record.ExceptionAddress = reinterpret_cast<PVOID>(p.context.Rip);
  record.NumberParameters = 2;
  record.ExceptionInformation[0] = 1;
  record.ExceptionInformation[1] = 0;
  EXCEPTION_POINTERS pointers{&record, &p.context};
  MINIDUMP_EXCEPTION_INFORMATION info{p.id, &pointers, FALSE};
  const std::u16string comment = u"Dumped by CrashHandler\r\nCause: test \U0001F600";
  const std::wstring wide_comment = L"Dumped by CrashHandler\r\nCause: test \U0001F600";
  std::vector<std::uint8_t> utf16 = plx::platform::to_utf16le(wide_comment);
  // Two zero bytes make one UTF-16 terminator, which the stream size below counts but the expected
  // comment text does not.
  utf16.push_back(0);
  utf16.push_back(0);
  MINIDUMP_USER_STREAM user{CommentStreamW, static_cast<ULONG>(utf16.size()), utf16.data()};
  MINIDUMP_USER_STREAM_INFORMATION users{1, &user};

  HANDLE file = create(L"C:\\known.mdmp");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const MINIDUMP_TYPE type = MiniDumpWithFullMemory | MiniDumpWithHandleData | MiniDumpWithThreadInfo |
                             MiniDumpWithFullMemoryInfo | MiniDumpWithTokenInformation;
  ASSERT_TRUE(dump_entry()(GetCurrentProcess(), GetCurrentProcessId(), file, type, &info, &users, nullptr));
  CloseHandle(file);
  // The thread may go on only after the dump is written, or its stack would no longer match the
  // captured context.
  SetEvent(p.release);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);

  plx::testing::minidump_reader dump(machine().host_c("known.mdmp"));
  ASSERT_TRUE(dump.valid());
  EXPECT_EQ(dump.flags(), type);
  const auto e = dump.exception_stream();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, EXCEPTION_ACCESS_VIOLATION);
  EXPECT_EQ(e->thread_id, p.id);
  EXPECT_EQ(e->parameters, (std::vector<std::uint64_t>{1, 0}));
  EXPECT_EQ(e->rip, p.context.Rip);
  EXPECT_EQ(dump.comment(), comment);
  EXPECT_EQ(dump.process_id(), GetCurrentProcessId());
  EXPECT_EQ(dump.system_build(), 19045u);
  EXPECT_GT(dump.memory64_ranges(), 0u);
  for (ULONG type_of_stream : {HandleDataStream, ThreadInfoListStream, MemoryInfoListStream, TokenStream,
                               ModuleListStream, SystemInfoStream}) {
    EXPECT_TRUE(dump.stream(type_of_stream)) << type_of_stream;
  }
  // Without this flag a dump that lacks the parked thread would pass, since the loop would skip
  // every entry.
  bool found = false;
  for (const auto& t : dump.threads()) {
    if (t.id != p.id) continue;
    found = true;
    // The context is the one captured inside the known function, and its stack was written from there.
    const auto begin = reinterpret_cast<std::uint64_t>(&park_in_known_function);
    EXPECT_GE(t.rip, begin);
    EXPECT_LT(t.rip, begin + 256);
    EXPECT_EQ(t.rsp, p.context.Rsp);
    EXPECT_GT(t.stack_bytes, 0u);
  }
  EXPECT_TRUE(found);
  EXPECT_FALSE(dump.module_names().empty());
}

class RefusingMinidump : public Minidump {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["faults"]["minidump_refused"].append(0x41967);
    return p;
  }
};

TEST_F(RefusingMinidump, ARefusedTypeFailsWithPartialCopyAndWritesNothingWhileOthersStillWrite) {
  HANDLE file = create(L"C:\\refused.mdmp");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const MINIDUMPWRITEDUMP write = dump_entry();
  EXPECT_FALSE(write(GetCurrentProcess(), GetCurrentProcessId(), file, 0x41967, nullptr, nullptr, nullptr));
  // The last error is in HRESULT form: 0x80070000 | 299 (0x12B), where 299 is ERROR_PARTIAL_COPY.
  EXPECT_EQ(GetLastError(), 0x8007012Bu);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 0);
  // Reuses the handle the refused call left empty. No exception information is passed, so the
  // reader must find no exception stream.
  EXPECT_TRUE(write(GetCurrentProcess(), GetCurrentProcessId(), file, 0x41800, nullptr, nullptr, nullptr));
  CloseHandle(file);
  plx::testing::minidump_reader dump(machine().host_c("refused.mdmp"));
  EXPECT_TRUE(dump.valid());
  EXPECT_FALSE(dump.exception_stream());
}

}  // namespace

namespace {

TEST(KernelDebugControl, ALiveKernelDumpIsNotSupportedOnAMachineWithoutAKernel) {
  SYSDBG_LIVEDUMP_CONTROL control{};
  // NTSTATUS is signed, so the cast lets it compare with the unsigned 0xC00000BB,
  // STATUS_NOT_SUPPORTED.
  EXPECT_EQ(static_cast<DWORD>(NtSystemDebugControl(SysDbgGetLiveKernelDump, &control, sizeof control, nullptr, 0,
                                                    nullptr)),
            0xC00000BBu);
}

}  // namespace
