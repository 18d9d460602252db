// Events, mutexes and semaphores within one process: their state machines, names and access rights.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"
#include "tests/support/machine_fixture.h"

namespace {

using object_test = plx::testing::machine_test;

// Steps: S set, R reset, P pulse, w a zero wait succeeds, t a zero wait times out.
struct event_case {
  // Printed with a failed check to tell the row.
  const char* label;
  bool manual;
  // The state the event is created in, before the first step runs.
  bool initial;
  // One letter per call, run from left to right on the same event.
  const char* steps;
};

// Runs each row's letters against a fresh unnamed event. In "tSwtSSwt" the event starts reset, one
// set meets one wait, and then two sets in a row still meet only one: an event has a state and no
// count, so the last wait times out.
TEST_F(object_test, EventStateFollowsResetMode) {
  const event_case cases[] = {
      {"auto initially set releases one wait", false, true, "wt"},
      {"manual initially set stays set", true, true, "wwwRt"},
      {"auto set releases one wait per set", false, false, "tSwtSSwt"},
      {"manual set until reset", true, false, "tSwwRtSw"},
      {"pulse without waiters leaves manual reset", true, true, "wPt"},
      {"pulse without waiters leaves auto reset", false, false, "SPt"},
      {"reset of a reset event is harmless", false, false, "RRtSw"},
  };
  for (const auto& c : cases) {
    HANDLE e = CreateEventW(nullptr, c.manual, c.initial, nullptr);
    ASSERT_NE(e, nullptr) << c.label;
    for (const char* s = c.steps; *s; ++s) {
      switch (*s) {
        case 'S': EXPECT_TRUE(SetEvent(e)) << c.label; break;
        case 'R': EXPECT_TRUE(ResetEvent(e)) << c.label; break;
        case 'P': EXPECT_TRUE(PulseEvent(e)) << c.label; break;
        // The offset into the string is the step's index from 0, so a failure points at the letter
        // that went wrong.
        case 'w': EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0) << c.label << " step " << (s - c.steps); break;
        case 't': EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << c.label << " step " << (s - c.steps); break;
      }
    }
    EXPECT_TRUE(CloseHandle(e));
  }
}

TEST_F(object_test, CreateEventExFlagsMatchCreateEvent) {
  HANDLE manual_set = CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET,
                                     EVENT_ALL_ACCESS);
  ASSERT_NE(manual_set, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual_set, 0), WAIT_OBJECT_0);
  // The second success shows manual reset; an auto-reset event would have been reset by the first
  // wait.
  EXPECT_EQ(WaitForSingleObject(manual_set, 0), WAIT_OBJECT_0);
  HANDLE auto_reset = CreateEventExW(nullptr, nullptr, 0, EVENT_ALL_ACCESS);
  ASSERT_NE(auto_reset, nullptr);
  EXPECT_EQ(WaitForSingleObject(auto_reset, 0), WAIT_TIMEOUT);
  // 0x80 is neither of the two defined flags, and an unknown flag fails the call instead of being
  // ignored.
  EXPECT_EQ(CreateEventExW(nullptr, nullptr, 0x80, EVENT_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(manual_set);
  CloseHandle(auto_reset);
}

// Pulses until every waiter was released; an auto-reset pulse releases at most one waiter, a manual one all.
TEST_F(object_test, PulseReleasesWaitingThreads) {
  for (const bool manual : {false, true}) {
    HANDLE e = CreateEventW(nullptr, manual, FALSE, nullptr);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
      // The waits have no timeout, so the joins below return only if the pulses reach all three
      // threads.
      waiters.emplace_back([&] {
        if (WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0) ++released;
      });
    }
    int pulses = 0;
    // A pulse that finds no waiter is lost, so one pulse may not do and the loop repeats it. The
    // bound of 10000 ends the loop if nobody is ever released.
    while (released.load() < 3 && pulses < 10000) {
      // Gives the threads time to fall asleep on the event before the pulse.
      Sleep(2);
      ASSERT_TRUE(PulseEvent(e));
      ++pulses;
      if (!manual) {
        // Checks an upper bound only: a released thread may not have counted itself yet, and a
        // pulse may have met nobody.
        EXPECT_LE(released.load(), pulses);
      }
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released.load(), 3) << "manual " << manual;
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << "a pulse leaves the event reset";
    CloseHandle(e);
  }
}

// Four sleeping threads and four sets: the count has to rise by exactly one with each set.
TEST_F(object_test, AutoResetEventWakesOneWaiterPerSet) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      if (WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0) ++woken;
    });
  }
  for (int i = 1; i <= 4; ++i) {
    // The next set is made only after the last one was taken. Two sets with no wait between them
    // would merge into one, and a thread would sleep forever.
    ASSERT_TRUE(SetEvent(e));
    while (woken.load() < i) Sleep(1);
    EXPECT_EQ(woken.load(), i);
  }
  for (auto& t : waiters) t.join();
  CloseHandle(e);
}

// Takes the mutex one or three times and has other threads look at it in between. Those looks need
// threads of their own, because a wait by the owner would succeed and raise the depth instead of
// timing out.
TEST_F(object_test, MutexIsRecursiveAndOwnedByOneThread) {
  for (const int depth : {1, 3}) {
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < depth; ++i) ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    std::thread([&] {
      EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
      EXPECT_FALSE(ReleaseMutex(m));
      EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    }).join();
    // Leaves exactly one acquisition: at depth 3 it releases twice, at depth 1 not at all.
    for (int i = 0; i < depth - 1; ++i) ASSERT_TRUE(ReleaseMutex(m));
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT) << "still owned once"; }).join();
    ASSERT_TRUE(ReleaseMutex(m));
    // One release more than there were acquisitions fails even for the thread that owned the mutex
    // last.
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    std::thread([&] {
      EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
      EXPECT_TRUE(ReleaseMutex(m));
    }).join();
    CloseHandle(m);
  }
}

TEST_F(object_test, InitialOwnerOnlyForTheCreatorOfANewMutex) {
  HANDLE created = CreateMutexW(nullptr, TRUE, L"owner-test");
  ASSERT_NE(created, nullptr);
  // Ownership belongs to a thread, so the second creator has to be another thread to be told apart
  // from the owner.
  std::thread([&] {
    // Asks for initial ownership too, but the name exists, so the call merely opens the mutex and
    // the request has no effect.
    HANDLE opened = CreateMutexW(nullptr, TRUE, L"owner-test");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(ReleaseMutex(opened)) << "an existing mutex is not given to the opener";
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);
    CloseHandle(opened);
  }).join();
  // Succeeds because the creating thread still owns the mutex, untouched by the second create.
  EXPECT_TRUE(ReleaseMutex(created));
  HANDLE ex = CreateMutexExW(nullptr, nullptr, CREATE_MUTEX_INITIAL_OWNER, MUTEX_ALL_ACCESS);
  ASSERT_NE(ex, nullptr);
  EXPECT_TRUE(ReleaseMutex(ex));
  CloseHandle(ex);
  CloseHandle(created);
}

// Takes the mutex and ends without releasing it, which is what abandons it. The exit code 7 tells
// the test that the mutex was really taken; 1 means the wait failed.
DWORD WINAPI take_and_return(LPVOID mutex) {
  return WaitForSingleObject(static_cast<HANDLE>(mutex), 0) == WAIT_OBJECT_0 ? 7 : 1;
}

TEST_F(object_test, MutexOfAnEndedThreadIsAbandonedOnce) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  // Never set, so in the wait on both handles below only the mutex can be the cause.
  HANDLE other = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, take_and_return, m, 0, nullptr);
  ASSERT_NE(t, nullptr);
  // The thread has to be over before the mutex is looked at, as it is abandoned by the thread's
  // end.
  ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  ASSERT_EQ(code, 7u);
  // The thread's handle is signalled only after its mutexes were abandoned.
  const HANDLE both[] = {other, m};
  // A zero timeout is enough, as the mutex is already abandoned by now. Its index 1 is added to
  // WAIT_ABANDONED_0.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(m)) << "the abandoned wait made this thread the owner";
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "abandonment is reported once";
  EXPECT_TRUE(ReleaseMutex(m));

  // The same for a thread that CreateThread did not start.
  std::thread([&] { ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); }).join();
  // The join has ended the owning thread, so the wait reports abandonment anew: it is told once
  // for each owner that ended, not once in the mutex's life.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(t);
  CloseHandle(other);
  CloseHandle(m);
}

// Releases: a count to release, the expected previous count, or the error when it must fail.
struct semaphore_case {
  // Printed with failed checks to tell the row.
  const char* label;
  LONG initial;
  LONG maximum;
  // The sign tells the two outcomes apart, as a previous count is never negative. {2, 0} expects
  // success with a count of 0 before it; a negative second value expects failure with that error.
  std::vector<std::pair<LONG, LONG>> releases;  // {count, previous} or {count, -error}
  // How many zero waits must succeed after the releases, each taking one from the count.
  int waits_that_succeed;
};

TEST_F(object_test, SemaphoreCountsWithinItsMaximum) {
  // In the over-release row the count is 1 of 3: releasing 3 would give 4 and is refused whole, so
  // the next release of 2 still reports 1 and brings the count to 3, good for three waits. In the
  // last row the count sits at the largest LONG, where adding one more would overflow.
  const semaphore_case cases[] = {
      {"empty, released to the maximum", 0, 3, {{2, 0}, {1, 2}}, 3},
      {"full rejects one more", 2, 2, {{1, -static_cast<LONG>(ERROR_TOO_MANY_POSTS)}}, 2},
      {"an over-release changes nothing", 1, 3, {{3, -static_cast<LONG>(ERROR_TOO_MANY_POSTS)}, {2, 1}}, 3},
      {"non-positive release", 0, 1, {{0, -static_cast<LONG>(ERROR_INVALID_PARAMETER)},
                                      {-1, -static_cast<LONG>(ERROR_INVALID_PARAMETER)}}, 0},
      {"large maximum", 0, 0x7FFFFFFF, {{0x7FFFFFFF, 0}, {1, -static_cast<LONG>(ERROR_TOO_MANY_POSTS)}}, 5},
  };
  for (const auto& c : cases) {
    HANDLE s = CreateSemaphoreW(nullptr, c.initial, c.maximum, nullptr);
    ASSERT_NE(s, nullptr) << c.label;
    for (const auto& [count, expected] : c.releases) {
      // No row expects this value, so a successful release that left it unwritten would fail the
      // check.
      LONG previous = -99;
      const BOOL ok = ReleaseSemaphore(s, count, &previous);
      if (expected >= 0) {
        EXPECT_TRUE(ok) << c.label;
        EXPECT_EQ(previous, expected) << c.label;
      } else {
        EXPECT_FALSE(ok) << c.label;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(-expected)) << c.label;
      }
    }
    for (int i = 0; i < c.waits_that_succeed; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0) << c.label;
    // With the huge maximum five waits leave the semaphore far from empty, so the final timeout is
    // checked only for the small ones.
    if (c.maximum < 0x7FFFFFFF) {
      EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT) << c.label;
    }
    CloseHandle(s);
  }
}

TEST_F(object_test, SemaphoreCreationChecksItsCounts) {
  // Pairs of initial and maximum count: a maximum of zero, a negative initial count, an initial
  // count above the maximum, and a negative maximum.
  const LONG bad[][2] = {{0, 0}, {-1, 1}, {2, 1}, {0, -5}};
  for (const auto& b : bad) {
    // Clears the error, so that the one of the row before cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(CreateSemaphoreW(nullptr, b[0], b[1], nullptr), nullptr) << b[0] << "/" << b[1];
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The counts are valid here; it is the flags argument, reserved and required to be zero, that
  // makes the call fail.
  EXPECT_EQ(CreateSemaphoreExW(nullptr, 0, 1, nullptr, 1, SEMAPHORE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Lets a row of the name table choose the type of its two objects separately.
enum class kind { event, mutex, semaphore };

// Creates objects whose state the name test can change and see: the event starts reset, the mutex
// free, and the semaphore at 0 of 5, so a wait succeeds only after a set or a release.
HANDLE create(kind k, const wchar_t* name) {
  switch (k) {
    case kind::event: return CreateEventW(nullptr, TRUE, FALSE, name);
    case kind::mutex: return CreateMutexW(nullptr, FALSE, name);
    case kind::semaphore: return CreateSemaphoreW(nullptr, 0, 5, name);
  }
  return nullptr;
}

// Asks for full access, so that a failed open in the table comes from the name or the type and not
// from missing rights.
HANDLE open(kind k, const wchar_t* name) {
  switch (k) {
    case kind::event: return OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
    case kind::mutex: return OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name);
    case kind::semaphore: return OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, name);
  }
  return nullptr;
}

// One pair of calls: the first creates an object, the second creates or opens under a name that
// may or may not lead to it.
struct name_case {
  const char* label;
  kind first_kind;
  const wchar_t* first;
  kind second_kind;
  const wchar_t* second;
  bool by_open;     // the second call is Open* rather than Create*
  // Checked after successful calls too, where it separates a new object from an existing one.
  DWORD error;      // last error after the second call
  bool same;        // the second call succeeded and names the same object
};

// Makes both calls of a row, compares the last error, and then acts on the first handle to see
// whether the second one notices. The first handle stays open throughout, since the name would
// vanish with it.
TEST_F(object_test, NamesResolveWithinTheirNamespace) {
  const name_case cases[] = {
      {"create twice opens the first", kind::event, L"n1", kind::event, L"n1", false, ERROR_ALREADY_EXISTS, true},
      {"plain name is Local", kind::mutex, L"n2", kind::mutex, L"Local\\n2", false, ERROR_ALREADY_EXISTS, true},
      {"Global is apart from Local", kind::event, L"Global\\n3", kind::event, L"n3", false, ERROR_SUCCESS, false},
      {"open of Global", kind::semaphore, L"Global\\n4", kind::semaphore, L"Global\\n4", true, ERROR_SUCCESS, true},
      {"names are case-sensitive", kind::event, L"n5", kind::event, L"N5", true, ERROR_FILE_NOT_FOUND, false},
      {"other type on create", kind::event, L"n6", kind::mutex, L"n6", false, ERROR_INVALID_HANDLE, false},
      {"other type on open", kind::mutex, L"n7", kind::semaphore, L"n7", true, ERROR_INVALID_HANDLE, false},
      {"open of a missing name", kind::event, L"n8", kind::event, L"n8-missing", true, ERROR_FILE_NOT_FOUND, false},
      {"Global and Local do not mix types", kind::mutex, L"Global\\n9", kind::event, L"n9", false, ERROR_SUCCESS,
       false},
      {"explicit session of the profile", kind::event, L"n10", kind::event, L"Session\\1\\n10", true, ERROR_SUCCESS,
       true},
      {"backslash in the name", kind::event, L"n11", kind::event, L"n11\\x", false, ERROR_PATH_NOT_FOUND, false},
      {"backslash after Global", kind::event, L"n12", kind::event, L"Global\\a\\b", true, ERROR_PATH_NOT_FOUND,
       false},
  };
  for (const auto& c : cases) {
    HANDLE first = create(c.first_kind, c.first);
    ASSERT_NE(first, nullptr) << c.label;
    // A marker that no row expects, so a successful call has to write the last error itself,
    // ERROR_SUCCESS included.
    SetLastError(12345);
    HANDLE second = c.by_open ? open(c.second_kind, c.second) : create(c.second_kind, c.second);
    // Read at once, before another call can overwrite it.
    const DWORD error = GetLastError();
    // ERROR_ALREADY_EXISTS comes with a valid handle, so it counts as success; with the other
    // errors the handle must be null.
    const bool failure = c.error != ERROR_SUCCESS && c.error != ERROR_ALREADY_EXISTS;
    EXPECT_EQ(second == nullptr, failure) << c.label;
    EXPECT_EQ(error, c.error) << c.label;
    if (second && c.first_kind == kind::event && c.second_kind == kind::event) {
      // Same object: setting one is seen through the other.
      SetEvent(first);
      // For "Global\n3" and "n3" the second event stays reset and the wait times out, which is
      // what same = false asks for.
      EXPECT_EQ(WaitForSingleObject(second, 0) == WAIT_OBJECT_0, c.same) << c.label;
    } else if (second && c.first_kind == kind::mutex && c.second_kind == kind::mutex) {
      ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
      // This thread owns the first mutex, so releasing through the second handle works only if
      // both lead to one object.
      EXPECT_EQ(ReleaseMutex(second) != FALSE, c.same) << c.label;
      // Frees the first mutex when the second was a different one. When they are the same it is
      // already released and this call fails, so its result is not looked at.
      ReleaseMutex(first);
    } else if (second && c.first_kind == kind::semaphore && c.second_kind == kind::semaphore) {
      // Raises the first count from 0 to 1; the second handle sees that only if it names the same
      // semaphore.
      ASSERT_TRUE(ReleaseSemaphore(first, 1, nullptr));
      EXPECT_EQ(WaitForSingleObject(second, 0) == WAIT_OBJECT_0, c.same) << c.label;
    }
    if (second) CloseHandle(second);
    CloseHandle(first);
  }
}

TEST_F(object_test, NameLengthAndEmptyNames) {
  // The limit includes MAX_PATH itself: 260 characters are accepted and 261 refused, by create and
  // open alike.
  const std::wstring longest(MAX_PATH, L'a');
  const std::wstring too_long(MAX_PATH + 1, L'a');
  HANDLE ok = CreateEventW(nullptr, TRUE, FALSE, longest.c_str());
  EXPECT_NE(ok, nullptr);
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, too_long.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, too_long.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  // An empty name makes an unnamed object: two of them are distinct.
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, L"");
  HANDLE b = CreateEventW(nullptr, TRUE, FALSE, L"");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The second create with an empty name must report a new object, not ERROR_ALREADY_EXISTS.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  // Opening needs a name: null, which makes an unnamed object on create, fails here.
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, nullptr), nullptr);
  CloseHandle(ok);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(object_test, NameDisappearsWithItsLastHandle) {
  HANDLE a = CreateSemaphoreW(nullptr, 1, 1, L"short-lived");
  HANDLE b = OpenSemaphoreW(SYNCHRONIZE, FALSE, L"short-lived");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  HANDLE dup = nullptr;
  // A third handle to the same object, made from b rather than by name.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), b, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  CloseHandle(a);
  CloseHandle(b);
  // Both handles made by name are closed, so the duplicate alone has kept the name alive.
  HANDLE again = OpenSemaphoreW(SYNCHRONIZE, FALSE, L"short-lived");
  EXPECT_NE(again, nullptr) << "the duplicate keeps the object";
  CloseHandle(again);
  CloseHandle(dup);
  // The last handle is gone, and the name went with it at once.
  EXPECT_EQ(OpenSemaphoreW(SYNCHRONIZE, FALSE, L"short-lived"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A new object of another type may take the name now.
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, L"short-lived");
  EXPECT_NE(e, nullptr);
  // ERROR_SUCCESS shows that the event is new and did not meet a remainder of the semaphore.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(e);
}

TEST_F(object_test, HandlesCarryTheirAccessRights) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, L"rights");
  // Three handles to one event with different rights: a right belongs to the handle, not to the
  // object or the process.
  HANDLE wait_only = OpenEventW(SYNCHRONIZE, FALSE, L"rights");
  HANDLE modify_only = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"rights");
  ASSERT_NE(wait_only, nullptr);
  ASSERT_NE(modify_only, nullptr);
  EXPECT_FALSE(SetEvent(wait_only));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The set comes before the next wait, so that wait can fail only for want of SYNCHRONIZE and not
  // because the event is reset.
  EXPECT_TRUE(SetEvent(modify_only));
  EXPECT_EQ(WaitForSingleObject(modify_only, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The handle that may only wait sees the state that the other one set.
  EXPECT_EQ(WaitForSingleObject(wait_only, 0), WAIT_OBJECT_0);

  // Even the creator gets no more than it asked for: without the modify right it cannot release
  // its own semaphore.
  HANDLE s = CreateSemaphoreExW(nullptr, 0, 2, nullptr, 0, SYNCHRONIZE);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  for (HANDLE h : {e, wait_only, modify_only, s}) CloseHandle(h);
}

TEST_F(object_test, WrongHandlesFailWithoutHarm) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  // Closed at once to get a stale handle value. No object may be created between here and the
  // rows, since a new handle could be given the same value.
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(closed);
  struct row {
    const char* label;
    // The four functions in the rows share this signature; ReleaseSemaphore takes more arguments
    // and is checked after the loop.
    BOOL (*call)(HANDLE);
    HANDLE handle;
  };
  const row rows[] = {
      {"SetEvent on a mutex", SetEvent, m},
      {"ResetEvent on a closed handle", ResetEvent, closed},
      {"PulseEvent on null", PulseEvent, nullptr},
      {"ReleaseMutex on an event", ReleaseMutex, e},
      {"ReleaseMutex on a pseudo handle", ReleaseMutex, GetCurrentThread()},
      {"SetEvent on a made-up value", SetEvent, reinterpret_cast<HANDLE>(0x7777)},
  };
  for (const auto& r : rows) {
    // All rows expect the same error, so without this reset one row's error could pass for the
    // next one's.
    SetLastError(0);
    EXPECT_FALSE(r.call(r.handle)) << r.label;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << r.label;
  }
  EXPECT_FALSE(ReleaseSemaphore(e, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(e);
  CloseHandle(m);
}

}  // namespace
