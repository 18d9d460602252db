// The thread's locale and UI language: the profile's until the thread sets its own, for that thread only;
// unknown ids refused without a change.
#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/locales/thread_locales.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/objects/objects.h"
#include "tests/support/machine_fixture.h"

namespace {

// Both settings of the test machine's profile are 0x0407, an id that no test here sets itself, so
// a value that falls back to the profile's can be told from one a test has set.
class ThreadLocales : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.locale = 0x0407;
    p.ui_language = 0x0407;
    return p;
  }

  // What a new thread sees.
  static std::pair<LCID, LANGID> on_another_thread() {
    // The new thread runs this body and notes what it reads there. The two getters answer for the
    // thread that calls them, so the test's own thread could not ask on its behalf.
    struct body_t {
      LCID locale = 0;
      LANGID ui = 0;
      DWORD operator()() {
        locale = GetThreadLocale();
        ui = GetThreadUILanguage();
        return 0;
      }
    } body;
    const HANDLE thread = plx::testing::start_thread(&body);
    // The thread writes into `body` on this stack frame, so it must have ended before the fields
    // are read and the frame goes away.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    return {body.locale, body.ui};
  }
};

TEST_F(ThreadLocales, TheLocaleIsTheProfilesUntilTheThreadSetsItsOwn) {
  EXPECT_EQ(GetThreadLocale(), 0x0407u);
  ASSERT_TRUE(SetThreadLocale(0x041F));
  EXPECT_EQ(GetThreadLocale(), 0x041Fu);
  EXPECT_EQ(on_another_thread().first, 0x0407u);

  for (const LCID refused : {LCID{0x001F}, LCID{0x1234}, LCID{0x007F}}) {
    // Cleared in each round, so the error read below comes from this refusal and not from the one
    // before.
    SetLastError(0);
    EXPECT_FALSE(SetThreadLocale(refused)) << refused;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetThreadLocale(), 0x041Fu);
  }
  ASSERT_TRUE(SetThreadLocale(LOCALE_USER_DEFAULT));
  EXPECT_EQ(GetThreadLocale(), 0x0407u);
}

TEST_F(ThreadLocales, TheUiLanguageIsTheProfilesUntilTheThreadSetsItsOwn) {
  EXPECT_EQ(GetThreadUILanguage(), 0x0407);
  EXPECT_EQ(SetThreadUILanguage(0x040D), 0x040D);
  EXPECT_EQ(GetThreadUILanguage(), 0x040D);
  EXPECT_EQ(SetThreadUILanguage(0x000C), 0x000C) << "a primary language the table has";
  EXPECT_EQ(on_another_thread().second, 0x0407);
  SetLastError(0);
  EXPECT_EQ(SetThreadUILanguage(0x1234), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The refused 0x1234 leaves the 0x000C that was set before it.
  EXPECT_EQ(GetThreadUILanguage(), 0x000C);
  EXPECT_EQ(SetThreadUILanguage(0), 0x0407) << "0 goes back to the profile's";
  EXPECT_EQ(GetThreadUILanguage(), 0x0407);
}

}  // namespace
