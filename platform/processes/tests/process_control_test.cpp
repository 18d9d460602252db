/*
 * Checks process handles, snapshots, pipes and program lookup against real child processes. Most
 * cases follow one path: start_waiting launches a peer that stays alive, the case opens further
 * handles to it by id with chosen access rights, and TerminateProcess or stop ends it. The order
 * of closing matters, because an ended process can be opened by id as long as some handle to it
 * remains. Some cases go below the Windows calls and work on the process table or the stream
 * objects directly. The ImageSearch case starts no program at all: it lays out files on the test
 * machine and asks resolve_image which one a command line selects.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <vector>

#include "platform/objects/detail/kernel_region.h"
#include "platform/files/detail/paths.h"
#include "platform/processes/detail/process_image.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/processes/processes.h"
#include "platform/processes/tests/process_test_support.h"
#include "platform/base/wide.h"

namespace {

using plx::platform::to_utf8;

// Serves both as the program to start and as the path that image queries must give back, so the
// comparisons are exact, including case.
constexpr const wchar_t* k_peer = plx::testing::k_installed_peer;

class ProcessControl : public plx::testing::waiting_peer_test {};

// The child keeps running during the refused waits, so a wait that skipped the rights check would
// show up as a timeout, a satisfied wait or a hang instead of WAIT_FAILED.
TEST_F(ProcessControl, EveryWaitNeedsTheSynchronizeRight) {
  PROCESS_INFORMATION pi = start_waiting();
  // Carries PROCESS_TERMINATE but not SYNCHRONIZE: the same handle that may not wait is used
  // further down to end the child.
  HANDLE without = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pi.dwProcessId);
  ASSERT_TRUE(without);
  // Manual-reset and signalled from the start, so it stays signalled through all cases and no wait
  // can use it up.
  HANDLE set = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE to_signal = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const HANDLE pair[] = {set, without};
  struct wait_case {
    const char* label;
    // The lambdas capture nothing and so convert to this plain function pointer; each receives all
    // three handles and uses those its call needs.
    DWORD (*wait)(HANDLE process, const HANDLE* pair, HANDLE to_signal);
  };
  // SingleEx waits with INFINITE on a running process: access has to be refused before blocking,
  // or the test would never return.
  const wait_case cases[] = {
      {"Single", [](HANDLE p, const HANDLE*, HANDLE) { return WaitForSingleObject(p, 0); }},
      {"SingleEx", [](HANDLE p, const HANDLE*, HANDLE) { return WaitForSingleObjectEx(p, INFINITE, FALSE); }},
      // Refused though the other object is signalled.
      {"AnyOfTwo", [](HANDLE, const HANDLE* two, HANDLE) { return WaitForMultipleObjects(2, two, FALSE, 0); }},
      {"AllOfTwo", [](HANDLE, const HANDLE* two, HANDLE) { return WaitForMultipleObjectsEx(2, two, TRUE, 0, FALSE); }},
      {"SignalAndWait", [](HANDLE p, const HANDLE*, HANDLE e) { return SignalObjectAndWait(e, p, 0, FALSE); }},
  };
  for (const wait_case& c : cases) {
    // Cleared for each case, so that an ERROR_ACCESS_DENIED left by the case before cannot satisfy
    // the check.
    SetLastError(0);
    EXPECT_EQ(c.wait(without, pair, to_signal), WAIT_FAILED) << c.label;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.label;
  }
  // SYNCHRONIZE alone is enough to wait. With a zero timeout the running child gives WAIT_TIMEOUT,
  // which proves the wait was allowed.
  HANDLE with = OpenProcess(SYNCHRONIZE, FALSE, pi.dwProcessId);
  ASSERT_TRUE(with);
  EXPECT_EQ(WaitForSingleObject(with, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(TerminateProcess(without, 3));
  EXPECT_EQ(WaitForSingleObject(with, INFINITE), WAIT_OBJECT_0);
  // The main thread's handle is signalled by the end of the process too, although only the process
  // was terminated.
  EXPECT_EQ(WaitForSingleObject(pi.hThread, INFINITE), WAIT_OBJECT_0);
  for (HANDLE h : {without, with, set, to_signal, pi.hThread, pi.hProcess}) CloseHandle(h);
}

// An id stays valid after the process has ended for as long as a process handle is open, whoever
// opened it; closing the last one retires the id.
TEST_F(ProcessControl, AnEndedProcessOpensWhileAHandleKeepsIt) {
  PROCESS_INFORMATION pi = start_waiting();
  ASSERT_TRUE(TerminateProcess(pi.hProcess, 5));
  plx::testing::wait_signalled(pi.hProcess);
  // Closed early so that from here on only process handles can keep the ended child reachable.
  CloseHandle(pi.hThread);
  HANDLE again = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pi.dwProcessId);
  ASSERT_TRUE(again) << GetLastError();
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(again, &code));
  EXPECT_EQ(code, 5u);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
  // Drops the creator's handle, leaving the one opened by id as the only holder.
  CloseHandle(pi.hProcess);
  // The handle opened by id keeps it as well.
  HANDLE third = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pi.dwProcessId);
  EXPECT_TRUE(third);
  CloseHandle(third);
  // The last handle goes here, so the next open fails with the same error as an id that belongs to
  // no process.
  CloseHandle(again);
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pi.dwProcessId), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The limit of 32767 counts the terminating null, which leaves 32766 characters for the text.
TEST_F(ProcessControl, ACommandLineHoldsAtMost32767CharactersWithItsEnd) {
  const std::wstring start = L"\"" + std::wstring(k_peer) + L"\" wait ";
  // Pads to exactly 32766 characters: a start of 40 would get 32726 times x. With the null that is
  // 32767 and fits, while too_long comes to 32768 and is refused.
  std::wstring longest = start + std::wstring(32766 - start.size(), L'x');
  std::wstring too_long = longest + L"x";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  EXPECT_FALSE(CreateProcessW(nullptr, too_long.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(CreateProcessW(nullptr, longest.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << GetLastError();
  stop(pi);
}

// Each handle can do what its own rights allow and no more, even when several handles name the
// same child.
TEST_F(ProcessControl, OpenProcessGrantsWhatWasAsked) {
  PROCESS_INFORMATION pi = start_waiting();

  HANDLE query = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pi.dwProcessId);
  ASSERT_TRUE(query);
  EXPECT_EQ(GetProcessId(query), pi.dwProcessId);
  wchar_t image[MAX_PATH];
  DWORD size = MAX_PATH;
  ASSERT_TRUE(QueryFullProcessImageNameW(query, 0, image, &size));
  EXPECT_STREQ(image, k_peer);
  EXPECT_EQ(size, std::wcslen(k_peer));
  // The size is counted in characters and is both input and output. The call before replaced it
  // with the path's length, so it is set again, this time too small for the path; the claimed size
  // decides, not the real array.
  size = 5;
  EXPECT_FALSE(QueryFullProcessImageNameW(query, 0, image, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The query handle lacks PROCESS_TERMINATE, so the child must survive this call for the checks
  // that follow.
  EXPECT_FALSE(TerminateProcess(query, 1));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // The reverse case: a handle that may end the process but may not ask for its exit code.
  HANDLE bare = OpenProcess(PROCESS_TERMINATE, FALSE, pi.dwProcessId);
  ASSERT_TRUE(bare);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeProcess(bare, &code));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(TerminateProcess(bare, 0x4711));

  // A handle opened separately sees the child's end and its code too.
  plx::testing::wait_signalled(query);
  ASSERT_TRUE(GetExitCodeProcess(query, &code));
  EXPECT_EQ(code, 0x4711u);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0x4711u);
  // All four have to be closed before the next check, since any handle left open would keep the
  // ended process available by id.
  for (HANDLE h : {query, bare, pi.hThread, pi.hProcess}) CloseHandle(h);

  // The ended process cannot be opened any more.
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pi.dwProcessId), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Wrong ids, wrong handles and null pointers each have their own error code, and none of them may
// crash the call.
TEST_F(ProcessControl, UnknownProcessesAndHandlesAreRejected) {
  for (DWORD pid : {0u, 0x7FFFFFF0u, 0xFFFFFFFFu}) {
    SetLastError(0);
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid), nullptr) << pid;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  DWORD code = 0;
  HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x1234));
  EXPECT_FALSE(GetExitCodeProcess(bogus, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // GetProcessId has no separate failure result: zero stands for an invalid handle.
  EXPECT_EQ(GetProcessId(bogus), 0u);
  // The handle is valid here and only the output pointer is null, so the error names the parameter
  // rather than the handle.
  EXPECT_FALSE(GetExitCodeProcess(GetCurrentProcess(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A pipe handle is not a process.
  HANDLE r = nullptr, w = nullptr;
  // These handles are open and valid but of another type, so looking up the handle is not enough;
  // its type has to be checked as well.
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  EXPECT_FALSE(GetExitCodeProcess(r, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The entry pointer is null too, yet the expected error concerns the handle, so the handle must
  // be examined first.
  EXPECT_FALSE(Process32FirstW(r, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(r);
  CloseHandle(w);

  int argc = -1;
  // A null count pointer is an error, whereas a null command line is accepted and yields a single
  // argument.
  EXPECT_EQ(CommandLineToArgvW(L"x", nullptr), nullptr);
  LPWSTR* argv = CommandLineToArgvW(nullptr, &argc);
  ASSERT_TRUE(argv);
  EXPECT_EQ(argc, 1);
  // The array and its strings are one allocation, released by this single call.
  LocalFree(argv);
}

// Process ids are the host's own pids, which is what lets the tests compare them with getpid.
TEST_F(ProcessControl, CurrentProcessIsRunning) {
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
  EXPECT_EQ(GetProcessId(GetCurrentProcess()), GetCurrentProcessId());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  ASSERT_TRUE(self);
  EXPECT_FALSE(plx::testing::signalled_now(self));
  CloseHandle(self);

  // The pseudo handle waits like a process handle and duplicates into a real one.
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  HANDLE real = nullptr;
  // GetCurrentProcess stands for the source process, the handle to copy and the target process at
  // once. DUPLICATE_SAME_ACCESS makes the access argument of 0 irrelevant.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &real, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_EQ(GetProcessId(real), GetCurrentProcessId());
  EXPECT_EQ(WaitForSingleObject(real, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(real);
}

TEST_F(ProcessControl, SnapshotListsLiveChildrenWithTheirParent) {
  PROCESS_INFORMATION pi = start_waiting();
  // A snapshot shows the moment it was taken, so the child has to be running before this call.
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snap, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W e{};
  // The caller states the structure size before the first call; even one byte too few is refused
  // instead of being filled in partly.
  e.dwSize = sizeof(e) - 1;
  EXPECT_FALSE(Process32FirstW(snap, &e));
  EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
  e.dwSize = sizeof(e);
  bool found_child = false;
  bool found_self = false;
  int count = 0;
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
    ++count;
    if (e.th32ProcessID == pi.dwProcessId) {
      found_child = true;
      EXPECT_EQ(e.th32ParentProcessID, GetCurrentProcessId());
      // The snapshot entry holds only the file name, while list_processes below gives the full
      // path.
      EXPECT_STREQ(e.szExeFile, L"peer.exe");
      EXPECT_EQ(e.cntThreads, 1u);
    }
    found_self |= e.th32ProcessID == GetCurrentProcessId();
  }
  // The loop also ends on a real failure, so the last error is what tells a complete listing from
  // one that broke off.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(found_child);
  EXPECT_TRUE(found_self);
  // First starts over.
  ASSERT_TRUE(Process32FirstW(snap, &e));
  CloseHandle(snap);

  const auto listed = plx::platform::list_processes();
  const auto it = std::find_if(listed.begin(), listed.end(),
                               [&](const auto& p) { return p.pid == pi.dwProcessId; });
  ASSERT_NE(it, listed.end());
  EXPECT_EQ(it->image, k_peer);
  EXPECT_EQ(it->parent_pid, GetCurrentProcessId());

  stop(pi);
  const auto after = plx::platform::list_processes();
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const auto& p) { return p.pid == pi.dwProcessId; }));
  // An unsupported snapshot kind fails with INVALID_HANDLE_VALUE, not with null.
  EXPECT_EQ(CreateToolhelp32Snapshot(TH32CS_SNAPHEAPLIST, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

// The two snapshot kinds treat the process id differently: thread snapshots cover the whole system
// whatever id is given, module snapshots cover just the process named.
TEST_F(ProcessControl, SnapshotsListTheThreadsOfEveryProcessAndTheModulesOfOne) {
  PROCESS_INFORMATION pi = start_waiting();
  // Keeps the worker alive until the end of the test, so that its id must appear in the thread
  // listing.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE worker = CreateThread(
      nullptr, 0, [](LPVOID e) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(e), INFINITE); }, release, 0,
      nullptr);
  ASSERT_NE(worker, nullptr);
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, pi.dwProcessId);  // every process's threads
  ASSERT_NE(snap, INVALID_HANDLE_VALUE);
  THREADENTRY32 t{};
  t.dwSize = sizeof(t) - 1;
  EXPECT_FALSE(Thread32First(snap, &t));
  EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
  t.dwSize = sizeof(t);
  std::map<DWORD, std::vector<DWORD>> threads;
  for (BOOL ok = Thread32First(snap, &t); ok; ok = Thread32Next(snap, &t)) {
    // Linux gives a process's first thread the pid as its thread id, so passing host ids straight
    // through would fail here.
    EXPECT_NE(t.th32ThreadID, t.th32OwnerProcessID);
    threads[t.th32OwnerProcessID].push_back(t.th32ThreadID);
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  CloseHandle(snap);
  // Indexing the map creates an empty list for a process that was not listed, so a missing process
  // gives false rather than an error.
  const auto has = [&threads](DWORD pid, DWORD tid) {
    return std::find(threads[pid].begin(), threads[pid].end(), tid) != threads[pid].end();
  };
  EXPECT_TRUE(has(GetCurrentProcessId(), GetCurrentThreadId()));
  EXPECT_TRUE(has(GetCurrentProcessId(), GetThreadId(worker)));
  EXPECT_TRUE(has(pi.dwProcessId, GetThreadId(pi.hThread)));

  struct module_case {
    const char* label;
    DWORD pid;
    std::wstring image;
  };
  wchar_t own_image[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, own_image, MAX_PATH), 0u);
  // Id 0 asks for the calling process; its entries must still carry the real id, which is why the
  // check below replaces 0.
  const module_case cases[] = {{"Self", 0, own_image}, {"Child", pi.dwProcessId, k_peer}};
  for (const module_case& c : cases) {
    snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, c.pid);
    ASSERT_NE(snap, INVALID_HANDLE_VALUE) << c.label;
    MODULEENTRY32W m{};
    m.dwSize = sizeof(m);
    // The first module is the program itself, ahead of its libraries.
    ASSERT_TRUE(Module32FirstW(snap, &m)) << c.label;
    EXPECT_EQ(std::wstring(m.szExePath), c.image) << c.label;
    // Keeps what follows the last backslash: C:\Dir\a.exe becomes a.exe. Without a backslash, npos
    // + 1 wraps to 0 and the whole string remains.
    EXPECT_EQ(std::wstring(m.szModule), c.image.substr(c.image.rfind(L'\\') + 1)) << c.label;
    EXPECT_EQ(m.th32ProcessID, c.pid == 0 ? GetCurrentProcessId() : c.pid) << c.label;
    EXPECT_NE(m.modBaseAddr, nullptr) << c.label;
    EXPECT_GT(m.modBaseSize, 0u) << c.label;
    // Starts at 1 for the module that Module32FirstW has already returned.
    int count = 1;
    while (Module32NextW(snap, &m)) ++count;
    EXPECT_GT(count, 1) << c.label;  // the libraries it runs with
    CloseHandle(snap);
  }
  // The worker must wake and finish before the event it waits on is closed.
  SetEvent(release);
  ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
  CloseHandle(worker);
  CloseHandle(release);
  stop(pi);
  EXPECT_EQ(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pi.dwProcessId), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Starting a process must still work when the table has no free slot, by taking over entries whose
// process no longer exists.
TEST_F(ProcessControl, ProcessesThatDiedSilentlyDoNotFillTheTable) {
  using namespace plx::platform::detail;
  // Root processes killed without a word leave entries that still say running; fill the table with them.
  const pid_t gone = ::fork();
  // _exit leaves the forked copy without running the test program's exit handlers or flushing its
  // buffers a second time.
  if (gone == 0) ::_exit(0);
  int status = 0;
  // Reaping the child is what makes its pid dead; until then it would remain as a zombie.
  ASSERT_EQ(::waitpid(gone, &status, 0), gone);
  {
    auto k = kernel();
    // Held across counting and filling, so that no other process can take or free a slot in
    // between. The block ends before start_waiting, so the lock is released by then.
    kernel_lock lock(*k);
    std::uint64_t free_slots = 0;
    for (const auto& p : lock.region().processes) free_slots += p.state == process_state::free;
    // All entries share the dead pid and differ in ticks: with 3 free slots they get 1, 2 and 3,
    // and the table is full.
    for (std::uint64_t ticks = 1; ticks <= free_slots; ++ticks) {
      ASSERT_NE(add_process_entry(lock.region(), gone, ticks, 1, "", 1, 1), nullptr);
    }
  }
  // Needs a slot although none is free, so success shows that a dead entry was recycled.
  PROCESS_INFORMATION pi = start_waiting();
  HANDLE opened = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pi.dwProcessId);
  EXPECT_NE(opened, nullptr) << GetLastError();
  wchar_t image[MAX_PATH];
  DWORD size = MAX_PATH;
  EXPECT_TRUE(QueryFullProcessImageNameW(pi.hProcess, 0, image, &size)) << GetLastError();
  if (opened) CloseHandle(opened);
  stop(pi);
}

// Works on the stream objects behind the handles, whose read and write return the error code
// directly instead of setting the last error.
TEST_F(ProcessControl, PipeEndsReportBrokenPipes) {
  HANDLE r = nullptr, w = nullptr;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  auto reader = plx::platform::detail::lookup_handle_as<plx::platform::detail::stream_object>(r);
  auto writer = plx::platform::detail::lookup_handle_as<plx::platform::detail::stream_object>(w);
  DWORD done = 0;
  char buf[8];
  EXPECT_EQ(reader->write("x", 1, done), ERROR_ACCESS_DENIED);
  EXPECT_EQ(writer->read(buf, 1, done), ERROR_ACCESS_DENIED);
  ASSERT_EQ(writer->write("abc", 3, done), ERROR_SUCCESS);
  EXPECT_EQ(done, 3u);
  // A duplicate keeps the write end open.
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), w, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  // The looked-up object and the handle are both given up, so that the duplicate is the only write
  // end left.
  writer.reset();
  CloseHandle(w);
  // Asks for 8 bytes and gets the 3 that are there; a read does not wait for the buffer to fill.
  ASSERT_EQ(reader->read(buf, sizeof(buf), done), ERROR_SUCCESS);
  EXPECT_EQ(std::string(buf, done), "abc");
  CloseHandle(dup);
  // With the last write end gone and the data consumed, the end of the stream appears as an error
  // with a count of zero.
  EXPECT_EQ(reader->read(buf, sizeof(buf), done), ERROR_BROKEN_PIPE);
  EXPECT_EQ(done, 0u);
  reader.reset();
  CloseHandle(r);

  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  CloseHandle(r);
  writer = plx::platform::detail::lookup_handle_as<plx::platform::detail::stream_object>(w);
  // Writing to a pipe without a reader has its own code, ERROR_NO_DATA, unlike the
  // ERROR_BROKEN_PIPE a reader gets.
  EXPECT_EQ(writer->write("x", 1, done), ERROR_NO_DATA);
  writer.reset();
  CloseHandle(w);
  EXPECT_FALSE(CreatePipe(nullptr, &w, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Needs only the test machine's file system and current directory, not a running peer.
class ImageSearch : public plx::testing::machine_test {};

TEST_F(ImageSearch, FollowsWindowsOrder) {
  // Same name in several folders: the first in the search order wins.
  for (const char* dir : {"Apps/Creator", "Work", "Windows/System32", "Windows", "Tools", "Tools2"}) {
    plx::testing::install_peer(machine().host_c(std::string(dir) + "/tool.exe"));
  }
  // Exists only in the last folder of the search path, so finding it proves that the whole list is
  // walked.
  plx::testing::install_peer(machine().host_c("Tools2/only.exe"));
  plx::testing::install_peer(machine().host_c("Program Files/My App/run.exe"));
  plx::testing::install_peer(machine().host_c("Work/sub/rel.exe"));
  plx::testing::install_peer(machine().host_c("Work/noext"));
  // Has the right extension but is not a program, so the search finds it and the failure is about
  // its format.
  std::ofstream(machine().host_c("Work/text.exe")) << "text";
  // The current directory comes into play when the creator's folder has no match, and relative
  // names such as sub\rel start from it.
  plx::platform::detail::set_current_directory_unchecked(L"C:\\Work");

  struct row {
    const wchar_t* creator_dir;
    const wchar_t* command_line;
    DWORD error;
    const wchar_t* found;
  };
  // An unquoted path is tried at each space: C:\Program, then C:\Program Files\My, then C:\Program
  // Files\My App\run.exe, which exists. A missing closing quote is tolerated. An empty command
  // line is an invalid parameter, while an empty quoted name is merely not found.
  const row rows[] = {
      {L"C:\\Apps\\Creator", L"tool", 0, L"C:\\Apps\\Creator\\tool.exe"},
      {L"", L"tool.exe x", 0, L"C:\\Work\\tool.exe"},
      {L"", L"TOOL.EXE", 0, L"C:\\Work\\TOOL.EXE"},
      {L"", L"only", 0, L"C:\\Tools2\\only.exe"},
      {L"", L"sub\\rel a b", 0, L"C:\\Work\\sub\\rel.exe"},
      {L"", L"C:\\Program Files\\My App\\run.exe --flag", 0, L"C:\\Program Files\\My App\\run.exe"},
      {L"", L"C:\\Program Files\\My App\\run --flag", 0, L"C:\\Program Files\\My App\\run.exe"},
      {L"", L"\"C:\\Program Files\\My App\\run.exe\"", 0, L"C:\\Program Files\\My App\\run.exe"},
      {L"", L"\"C:\\Program Files\\My App\\run.exe", 0, L"C:\\Program Files\\My App\\run.exe"},
      {L"", L"noext", ERROR_FILE_NOT_FOUND, nullptr},  // ".exe" is appended, so "noext" itself is not found
      {L"", L"nothing at all", ERROR_FILE_NOT_FOUND, nullptr},
      {L"", L"text", ERROR_BAD_EXE_FORMAT, nullptr},
      {L"", L"\"\"", ERROR_FILE_NOT_FOUND, nullptr},
      {L"", L"", ERROR_INVALID_PARAMETER, nullptr},
  };
  for (const auto& r : rows) {
    // The path has an empty item and a quoted one; the row for only still has to reach C:\Tools2,
    // so neither may stop the search.
    plx::platform::detail::image_search search{r.creator_dir, L"C:\\Tools;;\"C:\\Tools2\""};
    plx::platform::detail::resolved_image image;
    EXPECT_EQ(plx::platform::detail::resolve_image(nullptr, r.command_line, search, image), r.error)
        << to_utf8(r.command_line);
    if (r.found) {
      EXPECT_EQ(image.windows_path, r.found) << to_utf8(r.command_line);
    }
  }
  // The unquoted "C:\Program Files\..." tries "C:\Program" first: an existing C:\Program.exe is taken.
  plx::testing::install_peer(machine().host_c("Program.exe"));
  plx::platform::detail::image_search search{L"", L""};
  plx::platform::detail::resolved_image image;
  EXPECT_EQ(plx::platform::detail::resolve_image(nullptr, L"C:\\Program Files\\My App\\run.exe", search, image), 0u);
  EXPECT_EQ(image.windows_path, L"C:\\Program.exe");
  // The application name is literal: no search, no extension.
  EXPECT_EQ(plx::platform::detail::resolve_image(L"tool", nullptr, search, image), ERROR_FILE_NOT_FOUND);
  // The same noext that fails as a command line succeeds here, because an application name gets no
  // extension. Being relative, it is taken from the current directory.
  EXPECT_EQ(plx::platform::detail::resolve_image(L"noext", nullptr, search, image), 0u);
  EXPECT_EQ(image.windows_path, L"C:\\Work\\noext");
  // The current directory belongs to the whole test process, so it is put back for the tests that
  // follow.
  plx::platform::detail::set_current_directory_unchecked(L"C:\\");
}

}  // namespace
