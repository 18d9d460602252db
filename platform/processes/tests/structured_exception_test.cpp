// Structured exceptions: vectored handlers, the exception record, the translator, frame filters, unhandled
// exceptions (in a peer process), the captured context and the fault guard.
#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/wide.h"

#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/processes/structured_exceptions.h"
#include "platform/processes/tests/process_test_support.h"

namespace {

using plx::platform::guard_faults;
using plx::platform::raise_in_frame;

// Sends raises and real faults through vectored handlers, frame filters, a per-thread translator
// and guard_faults, then checks which of them ran, in what order and with what record. Handlers
// and filters report into the global g_seen, which is reset before each fixture test and again
// between cases. Vectored handlers added through the fixture are remembered and removed in
// TearDown, so they don't reach the next test. Exceptions that end a process run in a peer, judged
// by its exit code and standard error. The last tests cover the captured registers and guards that
// are nested, used on many threads or absent.
constexpr DWORD k_code = 0xE0444F52;
// A second code lets a handler tell a nested exception from the one that started it, and lets
// continue_other_code accept one and pass on the other.
constexpr DWORD k_other_code = 0xE0000002;

// What the handlers saw; the handlers are plain functions, so they report here.
struct seen {
  std::vector<int> order;
  // The record and the context are copies, because the pointers a handler gets are valid only
  // during dispatch and the tests look at them afterwards.
  EXCEPTION_RECORD record{};
  CONTEXT context{};
  // Written only after the inner RaiseException has returned, so a nonzero value shows that the
  // nested exception was resumed.
  DWORD nested_code = 0;
};
seen g_seen;

// AddVectoredExceptionHandler takes a bare function pointer and no context, so the id and the
// answer are template arguments and each pair becomes a function of its own. <2,
// EXCEPTION_CONTINUE_SEARCH> appends 2 to the order and passes the exception on.
template <int Id, LONG Answer>
LONG NTAPI recording_handler(EXCEPTION_POINTERS* pointers) {
  g_seen.order.push_back(Id);
  g_seen.record = *pointers->ExceptionRecord;
  g_seen.context = *pointers->ContextRecord;
  return Answer;
}

LONG NTAPI continue_other_code(EXCEPTION_POINTERS* pointers) {
  return pointers->ExceptionRecord->ExceptionCode == k_other_code ? EXCEPTION_CONTINUE_EXECUTION
                                                                  : EXCEPTION_CONTINUE_SEARCH;
}

// Raises another exception from inside the handler, and changes the handler list while it runs.
LONG NTAPI raising_handler(EXCEPTION_POINTERS* pointers) {
  // Keeps a nested exception that gets this far from raising yet another one without end.
  if (pointers->ExceptionRecord->ExceptionCode != k_code) return EXCEPTION_CONTINUE_SEARCH;
  // Goes to the front of the list, so the nested raise below meets continue_other_code before this
  // handler and resumes there.
  PVOID added = AddVectoredExceptionHandler(1, continue_other_code);
  RaiseException(k_other_code, 0, 0, nullptr);
  g_seen.nested_code = k_other_code;
  RemoveVectoredExceptionHandler(added);
  return EXCEPTION_CONTINUE_EXECUTION;
}

// A type of its own, so that the tests catch exactly what the translator threw. It holds plain
// values because the exception pointers don't outlive the unwinding.
struct translated {
  unsigned code;
  DWORD parameter;
};

// The first parameter is read only when the record has one, otherwise 0 is thrown. The cast keeps
// its low 32 bits: a raise with the single parameter 77 arrives as {code, 77}.
void throwing_translator(unsigned code, EXCEPTION_POINTERS* pointers) {
  throw translated{code, pointers->ExceptionRecord->NumberParameters
                             ? static_cast<DWORD>(pointers->ExceptionRecord->ExceptionInformation[0])
                             : 0u};
}

class structured_exception_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    g_seen = {};
  }
  void TearDown() override {
    for (PVOID h : added_) RemoveVectoredExceptionHandler(h);
    // The translator is per thread. TearDown runs on the thread of the test body, so this clears
    // the one the test set.
    _set_se_translator(nullptr);
    machine_test::TearDown();
  }
  void add(ULONG first, PVECTORED_EXCEPTION_HANDLER handler) {
    PVOID h = AddVectoredExceptionHandler(first, handler);
    // A failed ASSERT leaves only this function, not the test that called it; a null handle is
    // then not stored for TearDown.
    ASSERT_NE(h, nullptr);
    added_.push_back(h);
  }
  // In order of registration, not in calling order. A test that removes a handler itself also
  // erases its entry.
  std::vector<PVOID> added_;
};

TEST_F(structured_exception_test, HandlersRunInOrderUntilOneContinues) {
  // A nonzero first argument puts a handler in front and 0 puts it at the end, so the list grows
  // as 1, then 2 1, then 2 1 3, then 2 1 3 4. Handler 3 continues the exception, which ends the
  // walk.
  add(0, recording_handler<1, EXCEPTION_CONTINUE_SEARCH>);
  add(1, recording_handler<2, EXCEPTION_CONTINUE_SEARCH>);  // goes first
  add(0, recording_handler<3, EXCEPTION_CONTINUE_EXECUTION>);
  add(0, recording_handler<4, EXCEPTION_CONTINUE_EXECUTION>);  // never reached
  // Twenty parameters are more than a record can hold. The first 15 are kept, 100 to 114, so index
  // 14 holds 114.
  ULONG_PTR parameters[20];
  for (ULONG_PTR i = 0; i < 20; ++i) parameters[i] = 100 + i;
  RaiseException(k_code, 0x10, 20, parameters);
  EXPECT_EQ(g_seen.order, (std::vector<int>{2, 1, 3}));
  const EXCEPTION_RECORD& r = g_seen.record;
  EXPECT_EQ(r.ExceptionCode, k_code);
  EXPECT_EQ(r.ExceptionFlags, 0u) << "only EXCEPTION_NONCONTINUABLE is a caller's flag";
  EXPECT_EQ(r.ExceptionRecord, nullptr);
  EXPECT_EQ(r.ExceptionAddress, reinterpret_cast<PVOID>(&RaiseException));
  ASSERT_EQ(r.NumberParameters, EXCEPTION_MAXIMUM_PARAMETERS);
  EXPECT_EQ(r.ExceptionInformation[0], 100u);
  EXPECT_EQ(r.ExceptionInformation[14], 114u);
  EXPECT_NE(g_seen.context.Rip, 0u);
  EXPECT_NE(g_seen.context.Rsp, 0u);

  // A removed handler is not called again; the next one in line decides.
  ASSERT_EQ(RemoveVectoredExceptionHandler(added_[2]), 1u);
  // The handle went with the first removal, so the second one finds nothing and returns 0.
  EXPECT_EQ(RemoveVectoredExceptionHandler(added_[2]), 0u);
  // Index 2 is handler 3. With it gone the list is 2 1 4, and handler 4 now gives the answer that
  // lets RaiseException return.
  added_.erase(added_.begin() + 2);
  g_seen.order.clear();
  RaiseException(k_code, 0, 0, nullptr);
  EXPECT_EQ(g_seen.order, (std::vector<int>{2, 1, 4}));
  EXPECT_EQ(g_seen.record.NumberParameters, 0u);
}

// The handler list must not be locked against its own handlers during dispatch: adding, raising
// and removing all happen inside one.
TEST_F(structured_exception_test, AHandlerMayRaiseAndChangeTheList) {
  add(0, raising_handler);
  RaiseException(k_code, 0, 0, nullptr);
  EXPECT_EQ(g_seen.nested_code, k_other_code);
}

TEST_F(structured_exception_test, TheThreadsTranslatorThrowsOutOfRaiseException) {
  // Answers with a search, so the exception goes on to the translator; a handler that continued
  // would end the dispatch before it.
  add(0, recording_handler<1, EXCEPTION_CONTINUE_SEARCH>);
  EXPECT_EQ(_set_se_translator(throwing_translator), nullptr);
  const ULONG_PTR parameter = 77;
  try {
    // The C++ exception thrown by the translator has to unwind through RaiseException to the catch
    // below. A normal return would reach the ADD_FAILURE.
    RaiseException(k_code, EXCEPTION_NONCONTINUABLE, 1, &parameter);
    ADD_FAILURE() << "RaiseException returned";
  } catch (const translated& t) {
    EXPECT_EQ(t.code, k_code);
    EXPECT_EQ(t.parameter, 77u);
  }
  EXPECT_EQ(g_seen.order, std::vector<int>{1}) << "vectored handlers come first";
  // The translator belongs to the thread that set it.
  _se_translator_function on_other_thread = throwing_translator;
  // The variable starts out non-null, so reading null afterwards proves both that the thread ran
  // and that it had no translator of its own.
  std::thread([&] { on_other_thread = _set_se_translator(nullptr); }).join();
  EXPECT_EQ(on_other_thread, nullptr);
  // Setting returns the previous translator, so this call checks that the other thread left ours
  // alone and clears it as well.
  EXPECT_EQ(_set_se_translator(nullptr), throwing_translator);
}

// One raise through raise_in_frame: the flags it is raised with, the answer the filter gives, and
// the result the call has to return.
struct frame_case {
  DWORD flags;
  LONG filter_answer;
  LONG expected;
  const char* what;
};

// Unlike a vectored handler, a filter gets a context pointer, so its answer comes from the case.
// It records 10, which is none of the handler ids used here.
LONG NTAPI answering_filter(EXCEPTION_POINTERS* pointers, void* context) {
  auto* c = static_cast<frame_case*>(context);
  g_seen.record = *pointers->ExceptionRecord;
  g_seen.order.push_back(10);
  return c->filter_answer;
}

TEST_F(structured_exception_test, FrameFiltersDecideAfterTheHandlers) {
  for (frame_case c : {frame_case{0, EXCEPTION_EXECUTE_HANDLER, EXCEPTION_EXECUTE_HANDLER, "handle"},
                       {0, EXCEPTION_CONTINUE_EXECUTION, EXCEPTION_CONTINUE_EXECUTION, "resume"},
                       {EXCEPTION_NONCONTINUABLE, EXCEPTION_CONTINUE_EXECUTION, EXCEPTION_EXECUTE_HANDLER,
                        "resume refused"},
                       {0, 7, EXCEPTION_EXECUTE_HANDLER, "any positive answer handles"}}) {
    SCOPED_TRACE(c.what);
    g_seen = {};
    EXPECT_EQ(raise_in_frame(k_code, c.flags, 0, nullptr, answering_filter, &c), c.expected);
    // The filter is asked once, even where its resume is refused, and the record it saw still has
    // the original code.
    EXPECT_EQ(g_seen.order, std::vector<int>{10});
    EXPECT_EQ(g_seen.record.ExceptionCode, k_code);
  }

  // A handler that continues decides before the filter.
  add(0, continue_other_code);
  // Its answer would be to handle the exception. The continue result and the empty order together
  // show that the filter wasn't asked.
  frame_case never{0, EXCEPTION_EXECUTE_HANDLER, 0, ""};
  g_seen = {};
  EXPECT_EQ(raise_in_frame(k_other_code, 0, 0, nullptr, answering_filter, &never), EXCEPTION_CONTINUE_EXECUTION);
  EXPECT_TRUE(g_seen.order.empty());

  // Continuing a non-continuable exception raises EXCEPTION_NONCONTINUABLE_EXCEPTION, chained to it.
  frame_case handle{0, EXCEPTION_EXECUTE_HANDLER, 0, ""};
  // continue_other_code is still registered and continues the non-continuable exception. That
  // raises a second exception with a different code, which the same handler passes on, so the
  // filter sees the second one and handles it.
  EXPECT_EQ(raise_in_frame(k_other_code, EXCEPTION_NONCONTINUABLE, 0, nullptr, answering_filter, &handle),
            EXCEPTION_EXECUTE_HANDLER);
  EXPECT_EQ(g_seen.record.ExceptionCode, EXCEPTION_NONCONTINUABLE_EXCEPTION);
  EXPECT_EQ(g_seen.record.ExceptionFlags, EXCEPTION_NONCONTINUABLE);
  // Only compared with null: the copied pointer leads to a record that belonged to the dispatch,
  // which is over.
  EXPECT_NE(g_seen.record.ExceptionRecord, nullptr);

  // A filter that searches on hands the exception to the translator.
  _set_se_translator(throwing_translator);
  frame_case search{0, EXCEPTION_CONTINUE_SEARCH, 0, ""};
  EXPECT_THROW(raise_in_frame(k_code, 0, 0, nullptr, answering_filter, &search), translated);
}

// These exceptions end the process they happen in, so each one is raised in a peer and not in the
// test itself.
class unhandled_exception_test : public structured_exception_test {
 protected:
  void SetUp() override {
    structured_exception_test::SetUp();
    // This host path and the C:\Test\seh.exe in run_peer name the same file and have to change
    // together.
    plx::testing::install_peer(machine().host_c("Test/seh.exe"), "seh_peer");
  }
  struct outcome {
    DWORD exit_code = 0;
    std::string error_output;
  };
  // Runs the peer to its end and returns its exit code with everything it wrote to standard error.
  // It uses EXPECT throughout, since a failing ASSERT can't return from a function with a result.
  outcome run_peer(const std::wstring& arguments) {
    outcome result;
    // TRUE makes both pipe ends inheritable, which the child needs for its write end.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    EXPECT_TRUE(CreatePipe(&read_end, &write_end, &sa, 0));
    // Takes inheritance back from the read end, so the child receives just the end it writes to.
    EXPECT_TRUE(SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdError = write_end;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, so it gets a mutable string.
    std::wstring line = L"C:\\Test\\seh.exe " + arguments;
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    // Must come before the read: while this process holds a write end open, the pipe never reports
    // its end and read_all would wait forever.
    CloseHandle(write_end);
    // Reading comes before waiting, because a peer that filled the pipe would block and never
    // exit.
    result.error_output = plx::testing::read_all(read_end);
    plx::testing::wait_signalled(pi.hProcess);
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &result.exit_code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(read_end);
    return result;
  }
};

TEST_F(unhandled_exception_test, EndsTheProcessWithTheExceptionCode) {
  const outcome plain = run_peer(L"raise E0000042");
  EXPECT_EQ(plain.exit_code, 0xE0000042u);
  EXPECT_EQ(plain.error_output, "Unhandled exception 0xE0000042\n");
  // The peer's handler continues everything, the refusal included.
  const outcome refused = run_peer(L"raise E0000043 noncontinuable");
  // EXCEPTION_NONCONTINUABLE_EXCEPTION is 0xC0000025, the code in the printed line below; the
  // original E0000043 shows up in neither result.
  EXPECT_EQ(refused.exit_code, EXCEPTION_NONCONTINUABLE_EXCEPTION);
  EXPECT_EQ(refused.error_output, "Unhandled exception 0xC0000025\n");
}

TEST_F(unhandled_exception_test, FaultsAndRaisesReachTheFilterWhichDecidesTheEnd) {
  // filter_saw lists the code, the parameter count and the parameters. For an access violation the
  // first parameter is 0 for a read, 1 for a write and 8 for an execute, and the second is the
  // address. In these rows a final 0 in the arguments goes with the unhandled line, except where
  // the filter itself faults, while 1 and -1 go without it.
  struct row {
    const wchar_t* arguments;
    const char* filter_saw;
    DWORD exit_code;
    bool unhandled_line;
  } rows[] = {
      {L"fault write 0", "filter C0000005 2 1 0\n", 0xC0000005, true},
      {L"fault read 1", "filter C0000005 2 0 0\n", 0xC0000005, false},
      {L"fault execute 0", "filter C0000005 2 8 0\n", 0xC0000005, true},
      {L"fault illegal 1", "filter C000001D 0\n", 0xC000001D, false},
      {L"fault divide 0", "filter C0000094 0\n", 0xC0000094, true},
      {L"fault raise 0", "filter E0000044 0\n", 0xE0000044, true},
      // Continuing with a changed instruction pointer resumes there.
      {L"fault resume -1", "filter C0000005 2 1 0\n", 77, false},
      // A fault inside the filter ends the process with its own code.
      {L"fault nested 0", "filter C0000005 2 1 0\n", 0xC0000005, false},
      // The filter has a stack of the thread's size, not the signal's.
      {L"fault deep 0", "filter C0000005 2 1 0\n", 0xC0000005, true},
  };
  for (const row& r : rows) {
    const outcome o = run_peer(r.arguments);
    EXPECT_EQ(o.exit_code, r.exit_code) << plx::platform::to_utf8(r.arguments);
    const std::string expected = std::string(r.filter_saw) + (r.unhandled_line ? "Unhandled exception 0x" : "");
    EXPECT_EQ(o.error_output.substr(0, expected.size()), expected) << plx::platform::to_utf8(r.arguments);
  }
}

TEST_F(unhandled_exception_test, CppThrowsAreFirstChancesAndAnUncaughtOneIsUnhandled) {
  // The type name comes from typeid because its spelling depends on the compiler.
  const std::string first_chance = "handler E06D7363 3 19930520 " + std::string(typeid(std::bad_alloc).name()) + "\n";
  // The catch still gets the object, after the handler saw it.
  const outcome caught = run_peer(L"throw caught");
  EXPECT_EQ(caught.exit_code, 0u);
  EXPECT_EQ(caught.error_output, first_chance);
  const outcome uncaught = run_peer(L"throw uncaught");
  EXPECT_EQ(uncaught.exit_code, 0xE06D7363u);
  // An uncaught throw reaches the handler twice, at the throw and again once nothing catches it,
  // and only then the filter.
  EXPECT_EQ(uncaught.error_output, first_chance + "handler E06D7363 3 19930520 " + typeid(std::bad_alloc).name() +
                                       "\nfilter E06D7363 3 19930520 " + typeid(std::bad_alloc).name() +
                                       "\nsame object 1\nUnhandled exception 0xE06D7363\n");
}

// Inlining would move the captured Rip into the test body, and without a frame pointer Rbp
// wouldn't have to match the frame address returned here.
__attribute__((noinline, optimize("no-omit-frame-pointer"))) void* capture_here(CONTEXT* context) {
  RtlCaptureContext(context);
  return __builtin_frame_address(0);
}

TEST_F(structured_exception_test, CapturedContextIsTheCallers) {
  CONTEXT context{};
  const auto frame = reinterpret_cast<DWORD64>(capture_here(&context));
  EXPECT_EQ(context.ContextFlags, CONTEXT_FULL);
  EXPECT_EQ(context.Rbp, frame) << "the caller's frame pointer";
  const auto start = reinterpret_cast<DWORD64>(&capture_here);
  EXPECT_GT(context.Rip, start);
  EXPECT_LT(context.Rip, start + 256) << "an address inside the caller";
  // The stack grows down, so the stack pointer lies at or below the frame address, and for so
  // small a function less than 4096 bytes below it.
  EXPECT_LE(context.Rsp, frame);
  EXPECT_GT(context.Rsp, frame - 4096);
  // Rdi carries the first argument in the host's calling convention, so it has to be saved before
  // the capture uses that register itself.
  EXPECT_EQ(context.Rdi, reinterpret_cast<DWORD64>(&context)) << "the argument register at the call";
}

// The volatile read in a function that isn't inlined keeps the load although read_body drops its
// result. Without instrumentation the load itself faults, not a sanitizer check ahead of it.
__attribute__((noinline, no_sanitize("address"))) int read_at(const volatile int* p) { return *p; }

void read_body(void* p) { read_at(static_cast<const int*>(p)); }
void write_body(void* p) { *static_cast<volatile int*>(p) = 1; }
// On x86 this compiles to an undefined instruction, which is reported as
// EXCEPTION_ILLEGAL_INSTRUCTION.
void trap_body(void*) { __builtin_trap(); }
void quiet_body(void* p) { *static_cast<int*>(p) = 5; }

// The test supplies only the address; the other two fields keep their defaults unless nested_body
// gets far enough to set them.
struct nested_state {
  void* inaccessible;
  DWORD inner = 0;
  bool after_inner = false;
};

// The inner guard takes the trap and control comes back here, which after_inner records. The read
// then faults with only the outer guard left, so leaving the inner guard must put the outer one
// back in charge.
void nested_body(void* p) {
  auto* s = static_cast<nested_state*>(p);
  s->inner = guard_faults(trap_body, nullptr);
  s->after_inner = true;
  read_body(s->inaccessible);
}

class fault_guard_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    // Reserved but not committed, so reads and writes both fault.
    inaccessible_ = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
    read_only_ = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READONLY);
    ASSERT_NE(inaccessible_, nullptr);
    ASSERT_NE(read_only_, nullptr);
  }
  void TearDown() override {
    VirtualFree(inaccessible_, 0, MEM_RELEASE);
    VirtualFree(read_only_, 0, MEM_RELEASE);
    machine_test::TearDown();
  }
  void* inaccessible_ = nullptr;
  void* read_only_ = nullptr;
};

TEST_F(fault_guard_test, FaultsBecomeTheirExceptionCodes) {
  int value = 0;
  EXPECT_EQ(guard_faults(quiet_body, &value), 0u);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(guard_faults(trap_body, nullptr), EXCEPTION_ILLEGAL_INSTRUCTION);
  EXPECT_EQ(guard_faults(read_body, inaccessible_), EXCEPTION_ACCESS_VIOLATION);
  EXPECT_EQ(guard_faults(write_body, read_only_), EXCEPTION_ACCESS_VIOLATION);
  // The same page can be read, so the failed write above was due to its protection and not to a
  // missing page.
  EXPECT_EQ(guard_faults(read_body, read_only_), 0u);
  // The same guard site works again after a fault (the signal is not left blocked).
  for (int i = 0; i < 3; ++i) EXPECT_EQ(guard_faults(trap_body, nullptr), EXCEPTION_ILLEGAL_INSTRUCTION);
}

TEST_F(fault_guard_test, TheInnermostGuardCatches) {
  nested_state s{inaccessible_};
  EXPECT_EQ(guard_faults(nested_body, &s), EXCEPTION_ACCESS_VIOLATION);
  EXPECT_EQ(s.inner, EXCEPTION_ILLEGAL_INSTRUCTION);
  EXPECT_TRUE(s.after_inner);
}

TEST_F(fault_guard_test, GuardsOnManyThreadsAtOnce) {
  std::atomic<int> caught{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Neighbouring threads use opposite parities, so different faults are likely to be in
        // progress together, and a guard state shared between threads would mix up their codes.
        // Four threads with 200 rounds each make 800.
        const DWORD code = (i + t) % 2 ? guard_faults(read_body, inaccessible_) : guard_faults(trap_body, nullptr);
        if (code == ((i + t) % 2 ? EXCEPTION_ACCESS_VIOLATION : EXCEPTION_ILLEGAL_INSTRUCTION)) ++caught;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(caught.load(), 800);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr const char* k_segv_report = "SEGV on unknown address";
#else
constexpr const char* k_segv_report = "";
#endif

// Sets the flag from inside the guard, so whoever waits for it knows the guard is active. It never
// returns, which is why its thread is detached and not joined.
void wait_forever(void* p) {
  static_cast<std::atomic<bool>*>(p)->store(true);
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST_F(fault_guard_test, FaultsOutsideEveryGuardBehaveAsBefore) {
  // In this style each death test starts the program again and runs this test up to the statement,
  // so the child has also been through SetUp and the guarded trap below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // After guards have come and gone, and while another thread is inside one.
  ASSERT_EQ(guard_faults(trap_body, nullptr), EXCEPTION_ILLEGAL_INSTRUCTION);
  EXPECT_DEATH(read_body(inaccessible_), k_segv_report);
  // The fault happens on a thread without a guard while another thread is inside one; that guard
  // must not catch it, and the process has to die.
  EXPECT_DEATH(
      {
        std::atomic<bool> guarded{false};
        std::thread([&] { guard_faults(wait_forever, &guarded); }).detach();
        while (!guarded) std::this_thread::yield();
        read_body(inaccessible_);
      },
      k_segv_report);
}

}  // namespace
