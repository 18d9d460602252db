/*
 * Starts real child programs through CreateProcessW and checks what they receive, how they run and
 * how their end is seen from outside. The fixture installs a peer program on a test machine and
 * offers two ways to launch: run captures the child's output and waits for its end, while start
 * returns at once and leaves the handles to the caller. Reports printed by the peer are parsed and
 * compared with what was passed in. Cases about timing rely on marker files that a child writes,
 * so they wait for an observed state rather than for a fixed time.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/detail/paths.h"
#include "platform/processes/detail/thread_control.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "platform/processes/processes.h"
#include "platform/windows.h"
#include "platform/processes/tests/process_test_support.h"
#include "platform/base/wide.h"

namespace {

using plx::platform::to_utf8;
using plx::testing::parse_report;
using plx::testing::peer_report;

// The path contains a space. Tests that pass it without quotes therefore depend on the lookup
// going on to the longer name after C:\Program is not found.
constexpr const wchar_t* k_peer = L"C:\\Program Files\\Test\\peer.exe";

// Each test gets a machine with the peer already installed; the helpers below report problems as
// test failures and return to the caller.
class ProcessCreate : public plx::testing::machine_test {
 protected:
  // The base has to prepare the machine first, since installing the peer needs a place on its
  // drive.
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Test/peer.exe"));
  }

  // When created is false, error holds the reason and the last two fields keep their defaults;
  // when it is true, error is 0.
  struct run_result {
    BOOL created = FALSE;
    DWORD error = 0;
    DWORD exit_code = 0;
    std::string output;
  };

  // Runs a command line with the child's stdout on a pipe and waits for it.
  run_result run(std::wstring command_line, LPVOID env = nullptr, DWORD flags = 0, const wchar_t* cwd = nullptr,
                 const wchar_t* application = nullptr) {
    run_result result;
    // Makes both pipe ends inheritable, because the child can use the write end only if it
    // inherits it.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    EXPECT_TRUE(CreatePipe(&read_end, &write_end, &sa, 0));
    // Takes inheritance back from the read end, so that the child holds nothing but the end it
    // writes to.
    EXPECT_TRUE(SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write_end;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may modify the command line, so it gets the buffer of the by-value string. An
    // empty string is passed as null, which lets a caller give the application name alone.
    result.created = CreateProcessW(application, command_line.empty() ? nullptr : command_line.data(), nullptr,
                                    nullptr, TRUE, flags, env, cwd, &si, &pi);
    // Read at once, before the CloseHandle calls below can change the last error.
    result.error = result.created ? 0 : GetLastError();
    // The parent's copy of the write end must go before reading: while it is open, the pipe never
    // reports its end and read_all would not return.
    CloseHandle(write_end);
    if (result.created) {
      // Reading comes before waiting, since a child with more output than the pipe holds blocks
      // until someone drains it.
      result.output = plx::testing::read_all(read_end);
      plx::testing::wait_signalled(pi.hProcess);
      EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &result.exit_code));
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
    CloseHandle(read_end);
    return result;
  }

  // Does not wait and captures nothing; the caller owns both returned handles. If the start fails,
  // the test is marked failed and the handles are null.
  PROCESS_INFORMATION start(std::wstring command_line, DWORD flags = 0) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si,
                               &pi))
        << GetLastError();
    return pi;
  }
};

// Checks the line twice: byte for byte as the child sees it, and split into arguments by the
// Windows quoting rules.
TEST_F(ProcessCreate, ChildReceivesTheExactCommandLine) {
  struct row {
    std::wstring arguments;
    std::vector<std::wstring> argv;
  };
  const row rows[] = {
      {L"report plain", {L"report", L"plain"}},
      {L"report \"two words\" \"quote\\\"inside\" tail\\\\\\\\\"x y\" back\\slash\\",
       {L"report", L"two words", L"quote\"inside", L"tail\\\\x y", L"back\\slash\\"}},
      {L"report \U0001F600 \u00F1\u4E2D \"\U00010348 spaced\"",
       {L"report", L"\U0001F600", L"\u00F1\u4E2D", L"\U00010348 spaced"}},
      {L"report  \t  spaced\t\targs ", {L"report", L"spaced", L"args"}},
  };
  for (const auto& r : rows) {
    const std::wstring line = L"\"" + std::wstring(k_peer) + L"\" " + r.arguments;
    const auto result = run(line);
    ASSERT_TRUE(result.created) << result.error;
    EXPECT_EQ(result.exit_code, 0u);
    const peer_report report = parse_report(result.output);
    EXPECT_EQ(report.values.at("cmdline"), to_utf8(line));
    // One more than the row lists, for the program name. The assertion stops the test before the
    // loop looks for arguments that are not there.
    ASSERT_EQ(report.values.at("argc"), std::to_string(r.argv.size() + 1)) << to_utf8(line);
    EXPECT_EQ(report.values.at("arg0"), to_utf8(k_peer));
    for (std::size_t i = 0; i < r.argv.size(); ++i) {
      EXPECT_EQ(report.values.at("arg" + std::to_string(i + 1)), to_utf8(r.argv[i])) << to_utf8(line);
    }
    EXPECT_EQ(report.values.at("image"), to_utf8(k_peer));
  }
}

// The same four variables are passed as a wide and as a narrow block; the child must see identical
// results.
TEST_F(ProcessCreate, ChildGetsTheGivenEnvironmentAndDirectory) {
  // Each entry ends with a null, and the literal's own terminator adds the second null that closes
  // the block. The entry starting with an equals sign is a valid one and has to be kept.
  const wchar_t wide_block[] = L"Alpha=1\0Beta=x=y\0=C:=C:\\Users\0Gamma=\U0001F600\0";
  // Here the emoji is written as its four UTF-8 bytes, so the narrow block is read as UTF-8.
  const char narrow_block[] = "Alpha=1\0Beta=x=y\0=C:=C:\\Users\0Gamma=\xF0\x9F\x98\x80\0";
  struct row {
    LPVOID block;
    DWORD flags;
  };
  const row rows[] = {
      {const_cast<wchar_t*>(wide_block), CREATE_UNICODE_ENVIRONMENT},
      {const_cast<char*>(narrow_block), 0},
  };
  for (const auto& r : rows) {
    const auto result = run(L"\"" + std::wstring(k_peer) + L"\" report", r.block, r.flags, L"c:\\users\\.\\");
    ASSERT_TRUE(result.created) << result.error;
    const peer_report report = parse_report(result.output);
    // Compares the whole list, so nothing of the creator's environment may be added and the order
    // must be preserved.
    EXPECT_EQ(report.env, (std::vector<std::string>{"Alpha=1", "Beta=x=y", "=C:=C:\\Users", "Gamma=\xF0\x9F\x98\x80"}));
    EXPECT_EQ(report.values.at("cwd"), "C:\\users");  // normalised, in the case given
  }
}

// With a null block and a null directory the child takes both from its creator, as they stand at
// the moment of the start.
TEST_F(ProcessCreate, ChildInheritsTheCreatorsEnvironmentAndDirectory) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"Dorad_Child_Var", L"from parent"));
  plx::platform::detail::set_current_directory_unchecked(L"C:\\Windows");
  const auto result = run(L"\"" + std::wstring(k_peer) + L"\" report");
  ASSERT_TRUE(result.created) << result.error;
  const peer_report report = parse_report(result.output);
  // Searches instead of comparing the full list, because the inherited environment holds other
  // variables as well.
  EXPECT_NE(std::find(report.env.begin(), report.env.end(), "Dorad_Child_Var=from parent"), report.env.end());
  EXPECT_NE(std::find(report.env.begin(), report.env.end(), "SystemRoot=C:\\Windows"), report.env.end());
  EXPECT_EQ(report.values.at("cwd"), "C:\\Windows");
  // Undoes the change to process-wide state that later tests would otherwise see.
  plx::platform::detail::set_current_directory_unchecked(L"C:\\");
}

// A copy of the peer of this test's own, beside the peer (where its libraries are found): other tests run the
// peer itself, and the host cannot open a running program for writing. Removed with the object.
struct own_peer_copy {
  std::filesystem::path path;
  // The tag and the pid in the name keep tests, and test programs running side by side, from
  // sharing a copy.
  explicit own_peer_copy(const std::string& tag)
      : path(plx::testing::peer_program("proc_peer_" + tag + "_" + std::to_string(::getpid()))) {
    // Overwriting copes with a file left by an earlier run that had the same pid and never reached
    // its destructor.
    std::filesystem::copy_file(plx::testing::peer_program("proc_peer"), path,
                               std::filesystem::copy_options::overwrite_existing);
  }
  ~own_peer_copy() { std::filesystem::remove(path); }
  // A copied object would remove the same file a second time, or while the other still uses it.
  own_peer_copy(const own_peer_copy&) = delete;
  own_peer_copy& operator=(const own_peer_copy&) = delete;
};

// A host descriptor open for writing on the image (as a child forked elsewhere keeps its creator's descriptors
// until it closes them) that goes soon delays the start; it does not fail it with a sharing violation.
TEST_F(ProcessCreate, AnImageBusyForAMomentOnTheHostStillStarts) {
  const own_peer_copy copy("busy");
  const std::filesystem::path& image = copy.path;
  // The link makes the copy visible on the machine's drive, while the file itself stays beside the
  // libraries it needs.
  std::filesystem::create_symlink(image, machine().host_c("Program Files/Test/busy.exe"));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // Linux refuses to execute a file that some process holds open for writing, which is the state
    // this descriptor creates.
    const int fd = ::open(image.c_str(), O_RDWR);
    const char opened = fd >= 0 ? 1 : 0;
    if (::write(ready[1], &opened, 1) != 1) ::_exit(2);
    const timespec hold{0, 200'000'000};  // long past the first start attempt
    ::nanosleep(&hold, nullptr);
    ::_exit(0);
  }
  ::close(ready[1]);
  // Blocks until the holder reports, so the start cannot happen before the image is busy. The
  // write end was closed above, so a holder that dies early gives a read of 0 instead of a hang.
  char opened = 0;
  ASSERT_EQ(::read(ready[0], &opened, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(opened, 1);
  const auto result = run(L"\"C:\\Program Files\\Test\\busy.exe\" exit 5");
  // Collected before the assertions, so the holder is reaped even when the start failed.
  int status = 0;
  ::waitpid(holder, &status, 0);
  ASSERT_TRUE(result.created) << result.error;
  EXPECT_EQ(result.exit_code, 5u);
}

// Windows starts a program that other handles only read (and share for reading), as an installer reads the
// image it is about to run; reading opens nothing on the host that could make the image busy.
TEST_F(ProcessCreate, AnImageOpenForReadingStarts) {
  const own_peer_copy copy("read");
  std::filesystem::create_symlink(copy.path, machine().host_c("Program Files/Test/read.exe"));
  const wchar_t* image = L"C:\\Program Files\\Test\\read.exe";
  struct opening {
    DWORD access;
    DWORD share;
  };
  // From plain reading to reading with execute access to attributes only, with different sharing.
  // The reader stays open while the program runs, so the two must coexist.
  for (const opening& o : {opening{GENERIC_READ, FILE_SHARE_READ},
                           opening{GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ | FILE_SHARE_DELETE},
                           opening{FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    SCOPED_TRACE(o.access);
    HANDLE reader = CreateFileW(image, o.access, o.share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE) << GetLastError();
    const auto result = run(L"\"C:\\Program Files\\Test\\read.exe\" exit 5");
    EXPECT_TRUE(result.created) << result.error;
    EXPECT_EQ(result.exit_code, 5u);
    // The handle opened for attributes has no right to read data, so the content check is left out
    // for it.
    if (o.access & GENERIC_READ) {
      char head[2] = {};
      DWORD n = 0;
      EXPECT_TRUE(ReadFile(reader, head, sizeof head, &n, nullptr));
      // Programs here are ELF files, which begin with 0x7F and E. The literal is split because E
      // is a hex digit and would otherwise become part of the escape.
      EXPECT_EQ(std::string(head, n), "\x7f" "E");
    }
    CloseHandle(reader);
  }
}

// A host exit status keeps only the low 8 bits, so 0xA104 would arrive as 0x04. The full 32-bit
// value has to travel another way.
TEST_F(ProcessCreate, ExitCodesArriveWithAllTheirBits) {
  for (DWORD code : {0x0u, 0x1u, 0xA104u, 0x7FFFFFFFu, 0xC0000409u}) {
    wchar_t hex[16];
    std::swprintf(hex, 16, L"%x", code);
    const auto result = run(std::wstring(k_peer) + L" exit " + hex);
    ASSERT_TRUE(result.created) << result.error;
    EXPECT_EQ(result.exit_code, code);
  }
}

// A child can be started with a lower priority than its creator but not with a higher one: a
// request for the high class leaves it at the creator's.
TEST_F(ProcessCreate, TheLowerPriorityClassesLowerTheChildsPriorityAndTheOthersKeepTheCreators) {
  // Read instead of assumed, since the test program itself may have been started with a lowered
  // priority.
  const DWORD own = GetPriorityClass(GetCurrentProcess());
  struct Row {
    DWORD flag;
    DWORD expected;
  };
  // A creator already below normal keeps its children there.
  const DWORD below = own == IDLE_PRIORITY_CLASS ? own : BELOW_NORMAL_PRIORITY_CLASS;
  for (const Row& row : {Row{IDLE_PRIORITY_CLASS, IDLE_PRIORITY_CLASS}, Row{BELOW_NORMAL_PRIORITY_CLASS, below},
                         Row{0, own}, Row{HIGH_PRIORITY_CLASS, own}}) {
    SCOPED_TRACE(row.flag);
    // Suspended, so that the child is certain to exist while its priority is read; it is ended
    // without ever running.
    PROCESS_INFORMATION pi = start(std::wstring(k_peer) + L" exit 0", CREATE_SUSPENDED | row.flag);
    EXPECT_EQ(GetPriorityClass(pi.hProcess), row.expected);
    ASSERT_TRUE(TerminateProcess(pi.hProcess, 1));
    plx::testing::wait_exit_code(pi);
  }
}

// Separates the moment an exit is recorded from the moment the process has gone: handle and exit
// code may change only at the latter.
TEST_F(ProcessCreate, HandleIsSignalledOnlyOnceTheProcessIsGone) {
  plx::testing::install_peer(machine().host_c("Program Files/Test/linger.exe"), "proc_linger");
  PROCESS_INFORMATION pi = start(L"\"C:\\Program Files\\Test\\linger.exe\" C:\\lingering.txt");
  // The marker appears once the program's exit was recorded and its clean-up is still running.
  for (int i = 0; i < 12000 && GetFileAttributesW(L"C:\\lingering.txt") == INVALID_FILE_ATTRIBUTES; ++i) Sleep(5);
  // The loop polls at most 12000 times with 5 ms between, about one minute; this check turns
  // running out of polls into a clear failure.
  ASSERT_NE(GetFileAttributesW(L"C:\\lingering.txt"), INVALID_FILE_ATTRIBUTES);
  // The exit code is already recorded, yet an outside observer must still see a running process.
  EXPECT_FALSE(plx::testing::signalled_now(pi.hProcess));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  plx::testing::wait_signalled(pi.hProcess);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 5u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// Looks at the same gap between recorded exit and real end, but through waits with a very short
// timeout.
TEST_F(ProcessCreate, ATimedWaitOnAProcessWhoseExitWasRecordedLastsUntilItIsGone) {
  plx::testing::install_peer(machine().host_c("Program Files/Test/linger.exe"), "proc_linger");
  // This marker is a host path, and the test looks for it with the host's file functions.
  const std::filesystem::path marker = machine().root() / "recorded.txt";
  PROCESS_INFORMATION pi = start(L"\"C:\\Program Files\\Test\\linger.exe\" " +
                                 plx::platform::from_utf8(marker.string()) + L" recorded");
  for (int i = 0; i < 12000 && !std::filesystem::exists(marker); ++i) Sleep(5);
  ASSERT_TRUE(std::filesystem::exists(marker));
  // Opened after the exit was recorded, so the id must still be valid in that state; both this
  // handle and the creator's are then waited on.
  HANDLE by_id = OpenProcess(SYNCHRONIZE, FALSE, pi.dwProcessId);
  ASSERT_NE(by_id, nullptr);
  // The host's teardown lasts half a second, far beyond the wait's machine millisecond, and takes Windows no
  // time: the waits see the end, not a timeout.
  EXPECT_EQ(WaitForSingleObject(by_id, 1), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 1), WAIT_OBJECT_0);
  // A wait without time still only looks.
  EXPECT_TRUE(plx::testing::signalled_now(pi.hProcess));
  CloseHandle(by_id);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// On the host the first thread stands for the process, so its end could be mistaken for the end of
// the whole process. Only the last thread's end may signal the handles.
TEST_F(ProcessCreate, AProcessWhoseFirstThreadEndedLivesOnWithItsLastThread) {
  plx::testing::install_peer(machine().host_c("Program Files/Test/linger.exe"), "proc_linger");
  PROCESS_INFORMATION pi =
      start(L"\"C:\\Program Files\\Test\\linger.exe\" C:\\second.txt thread C:\\go.txt");
  for (int i = 0; i < 12000 && GetFileAttributesW(L"C:\\second.txt") == INVALID_FILE_ATTRIBUTES; ++i) Sleep(5);
  ASSERT_NE(GetFileAttributesW(L"C:\\second.txt"), INVALID_FILE_ATTRIBUTES);
  // The host shows the first thread's end as the process's state; wait until it does.
  const std::string stat_path = "/proc/" + std::to_string(pi.dwProcessId) + "/stat";
  // The state letter follows the program name in parentheses. The name may itself contain a
  // parenthesis, so the last one counts: in "12 (a) b) Z 1" it gives Z. A missing or short file
  // gives a question mark.
  const auto state = [&] {
    std::ifstream in(stat_path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
  };
  for (int i = 0; i < 12000 && state() != 'Z'; ++i) Sleep(5);
  // Z marks the first thread as ended but not yet collected, because another thread of the process
  // is still running.
  ASSERT_EQ(state(), 'Z');
  // Neither the creator's handle nor one opened by its id is signalled while the last thread runs.
  HANDLE by_id = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pi.dwProcessId);
  ASSERT_NE(by_id, nullptr);
  EXPECT_FALSE(plx::testing::signalled_now(pi.hProcess));
  EXPECT_FALSE(plx::testing::signalled_now(by_id));
  // The appearance of this file lets the remaining thread finish; until then the process is held
  // alive for the checks above.
  HANDLE go = CreateFileW(L"C:\\go.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(go, INVALID_HANDLE_VALUE);
  CloseHandle(go);
  plx::testing::wait_signalled(by_id);
  plx::testing::wait_signalled(pi.hProcess);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  // The code comes from the thread that ended last, not from the first one.
  EXPECT_EQ(code, 5u);
  CloseHandle(by_id);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// Follows one child from running to terminated, through both its process handle and its thread
// handle.
TEST_F(ProcessCreate, StillActiveUntilTerminated) {
  PROCESS_INFORMATION pi = start(std::wstring(k_peer) + L" wait");
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // Reset so that the value left by the process query cannot pass for an answer about the thread.
  code = 0;
  ASSERT_TRUE(GetExitCodeThread(pi.hThread, &code)) << GetLastError();
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_FALSE(plx::testing::signalled_now(pi.hProcess));
  EXPECT_EQ(GetProcessId(pi.hProcess), pi.dwProcessId);

  ASSERT_TRUE(TerminateProcess(pi.hProcess, 0xDEAD0001));
  plx::testing::wait_signalled(pi.hProcess);
  plx::testing::wait_signalled(pi.hThread);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0xDEAD0001u);
  code = 0;
  ASSERT_TRUE(GetExitCodeThread(pi.hThread, &code)) << GetLastError();  // the main thread ended with it
  EXPECT_EQ(code, 0xDEAD0001u);
  // A process that has ended cannot be terminated again, and its recorded code is left alone.
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  FILETIME created{}, exited{}, kernel{}, user{};
  ASSERT_TRUE(GetProcessTimes(pi.hProcess, &created, &exited, &kernel, &user));
  // Joins the halves into one number: high 1 and low 2 give 4294967298. The high half is widened
  // first, because shifting a 32-bit value by 32 is undefined.
  const auto as64 = [](FILETIME f) { return (std::uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime; };
  EXPECT_GT(as64(created), 0u);
  // Equal times are allowed, since a short life can fall within one step of the clock.
  EXPECT_GE(as64(exited), as64(created));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// The marker file is the evidence: the child writes it as its first visible act, so its absence
// shows that no peer code ran.
TEST_F(ProcessCreate, SuspendedChildRunsOnlyAfterResume) {
  const auto marker = machine().root() / "ran.txt";
  PROCESS_INFORMATION pi = start(std::wstring(k_peer) + L" touch " + plx::platform::from_utf8(marker.string()),
                                 CREATE_SUSPENDED);
  // Another child runs to its end meanwhile; the suspended one must not have started.
  const auto other = run(std::wstring(k_peer) + L" exit 5");
  // A complete start and end of another child gives the suspended one ample time to show itself if
  // it were running.
  ASSERT_EQ(other.exit_code, 5u);
  EXPECT_FALSE(std::filesystem::exists(marker));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GetThreadId(pi.hThread), pi.dwThreadId);
  // ResumeThread returns the suspend count from before the call: 1 here, and 0 further down, when
  // there is nothing left to resume.
  EXPECT_EQ(ResumeThread(pi.hThread), 1u);
  plx::testing::wait_signalled(pi.hProcess);
  EXPECT_TRUE(std::filesystem::exists(marker));
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ResumeThread(pi.hThread), 0u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// The program file is opened by the host only when the child is resumed, so its loss in between
// shows up after creation has already succeeded.
TEST_F(ProcessCreate, SuspendedChildWhoseImageWentAwayEndsWith127) {
  const auto image = machine().host_c("Program Files/Test/gone.exe");
  plx::testing::install_peer(image);
  PROCESS_INFORMATION pi = start(L"\"C:\\Program Files\\Test\\gone.exe\" exit 5", CREATE_SUSPENDED);
  ASSERT_TRUE(std::filesystem::remove(image));
  // Resuming still reports success; the failed start can be seen only in the exit code.
  EXPECT_EQ(ResumeThread(pi.hThread), 1u);
  plx::testing::wait_signalled(pi.hProcess);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 127u);  // the start failed, not a signal
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// Runs the lookup through CreateProcessW itself, where each failure has to reach the caller as its
// own error code.
TEST_F(ProcessCreate, ImageIsFoundFromTheCommandLine) {
  plx::testing::install_peer(machine().host_c("Windows/System32/syspeer.exe"));
  // Begins like a Windows program but cannot be run, so finding the file is not enough for a
  // start.
  std::ofstream(machine().host_c("Program Files/Test/notes.exe")) << "MZ not ours";
  struct row {
    const wchar_t* application;
    const wchar_t* command_line;
    DWORD error;  // 0: runs and reports
  };
  // A missing file and a missing folder give different errors, and a folder named as the program
  // is refused access. The extension is added to names from the command line, quoted or not, but
  // never to the application name.
  const row rows[] = {
      {nullptr, L"C:\\Program Files\\Test\\peer.exe report", 0},
      {nullptr, L"C:\\Program Files\\Test\\peer report", 0},
      {nullptr, L"\"C:\\Program Files\\Test\\peer\" report", 0},
      {nullptr, L"syspeer report", 0},
      {k_peer, L"anything report", 0},
      {nullptr, L"C:\\Program Files\\Test\\missing.exe report", ERROR_FILE_NOT_FOUND},
      {nullptr, L"\"C:\\No Such Folder\\peer.exe\" report", ERROR_PATH_NOT_FOUND},
      {L"C:\\Program Files\\Test\\peer", L"peer report", ERROR_FILE_NOT_FOUND},
      {nullptr, L"\"C:\\Program Files\\Test\\notes.exe\"", ERROR_BAD_EXE_FORMAT},
      {L"C:\\Program Files\\Test", L"x report", ERROR_ACCESS_DENIED},
  };
  for (const auto& r : rows) {
    const auto result = run(r.command_line, nullptr, 0, nullptr, r.application);
    if (r.error) {
      EXPECT_FALSE(result.created) << to_utf8(r.command_line);
      EXPECT_EQ(result.error, r.error) << to_utf8(r.command_line);
      continue;
    }
    ASSERT_TRUE(result.created) << to_utf8(r.command_line) << " " << result.error;
    const peer_report report = parse_report(result.output);
    // The child must see the line as the caller wrote it, without the extension or folder that the
    // lookup added.
    EXPECT_EQ(report.values.at("cmdline"), to_utf8(r.command_line));
    // Holds for the unquoted path with a space too, so the program name must not be split after
    // C:\Program. Where an application name is given, the line's first word counts as the program
    // name.
    EXPECT_EQ(report.values.at("arg1"), "report");
  }
}

// Each call breaks one thing and leaves the rest valid, so the error can come from that one
// argument alone.
TEST_F(ProcessCreate, MalformedCallsFailCleanly) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::wstring line = std::wstring(k_peer) + L" exit 0";
  EXPECT_FALSE(CreateProcessW(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // An empty line is an invalid parameter, while the pair of quotes below is a valid line naming a
  // program that cannot be found.
  std::wstring empty;
  EXPECT_FALSE(CreateProcessW(nullptr, empty.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  std::wstring quotes = L"\"\"";
  EXPECT_FALSE(CreateProcessW(nullptr, quotes.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The program exists, so ERROR_DIRECTORY refers to the starting folder and stays distinct from
  // the errors for a missing program.
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, L"C:\\nowhere", &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DEBUG_PROCESS, nullptr, nullptr, &si,
                              &pi));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);

  STARTUPINFOA sia{};
  sia.cb = sizeof(sia);
  // After the refused calls the narrow variant has to work with the same pi. The peer reads the
  // code as hexadecimal, so a104 becomes 0xA104.
  std::string narrow = "\"C:\\Program Files\\Test\\peer.exe\" exit a104";
  ASSERT_TRUE(CreateProcessA(nullptr, narrow.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &sia, &pi));
  plx::testing::wait_signalled(pi.hProcess);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0xA104u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace
