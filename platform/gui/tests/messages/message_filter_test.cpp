// The message filter, found at run time in user32 as callers look it up: it allows what it is asked to and
// checks its arguments.
#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/modules/modules.h"

namespace {

using namespace plx::testing;
using filter_function = BOOL(WINAPI*)(HWND, UINT, DWORD, CHANGEFILTERSTRUCT*);

class MessageFilter : public window_test {};

TEST_F(MessageFilter, IsFoundInUser32AndChecksItsArguments) {
  // The step through void (*)() keeps compilers that warn about casts between unlike function
  // types quiet; the address itself stays the same.
  const auto filter = reinterpret_cast<filter_function>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilterEx")));
  ASSERT_NE(filter, nullptr);
  const HWND w = make_window();
  ASSERT_NE(w, nullptr);
  const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
  // ExtStatus starts at 0xBAD so that a write shows: this structure must end as MSGFLTINFO_NONE,
  // while wrong_size, whose cbSize is one byte too large, must still hold 0xBAD.
  CHANGEFILTERSTRUCT status{sizeof(CHANGEFILTERSTRUCT), 0xBAD};
  CHANGEFILTERSTRUCT wrong_size{sizeof(CHANGEFILTERSTRUCT) + 1, 0xBAD};
  const struct {
    const char* what;
    HWND window;
    DWORD action;
    CHANGEFILTERSTRUCT* status;
    DWORD error;  // 0: TRUE
  } rows[] = {
      {"allow", w, MSGFLT_ALLOW, nullptr, 0},
      {"allow, with a status", w, MSGFLT_ALLOW, &status, 0},
      {"disallow", w, MSGFLT_DISALLOW, nullptr, 0},
      {"reset", w, MSGFLT_RESET, nullptr, 0},
      {"another action", w, 3, nullptr, ERROR_INVALID_PARAMETER},
      {"a status of another size", w, MSGFLT_ALLOW, &wrong_size, ERROR_INVALID_PARAMETER},
      {"no window", reinterpret_cast<HWND>(0x1234), MSGFLT_ALLOW, nullptr, ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Cleared first, so that an error left by an earlier row cannot pass for this row's.
    SetLastError(0);
    EXPECT_EQ(filter(r.window, message, r.action, r.status), r.error ? FALSE : TRUE);
    // A successful call need not touch the last error, so it is compared just for the rows that
    // expect a refusal.
    if (r.error) {
      EXPECT_EQ(GetLastError(), r.error);
    }
  }
  EXPECT_EQ(status.ExtStatus, MSGFLTINFO_NONE);
  EXPECT_EQ(wrong_size.ExtStatus, 0xBADu) << "a refused structure is left as it was";
  DestroyWindow(w);
}

}  // namespace
