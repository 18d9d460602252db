// The common controls' initialisation succeeds for a well-formed request, as the machine has no classes to
// register, and refuses a malformed one.
#include <gtest/gtest.h>

#include "platform/gui/common_controls.h"
#include "tests/support/machine_fixture.h"

namespace {

class CommonControls : public plx::testing::machine_test {};

TEST_F(CommonControls, InitialisationChecksTheStructuresSize) {
  const struct {
    const char* what;
    DWORD size, classes;
    BOOL answer;
  } rows[] = {
      {"every class", sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES, TRUE},
      {"one class", sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS, TRUE},
      {"a short structure", sizeof(DWORD), ICC_WIN95_CLASSES, FALSE},
      {"a longer structure", sizeof(INITCOMMONCONTROLSEX) + 4, ICC_WIN95_CLASSES, FALSE},
  };
  for (const auto& r : rows) {
    const INITCOMMONCONTROLSEX controls{r.size, r.classes};
    EXPECT_EQ(InitCommonControlsEx(&controls), r.answer) << r.what;
  }
  EXPECT_EQ(InitCommonControlsEx(nullptr), FALSE);
  InitCommonControls();
}

}  // namespace
