// main() of the test programs that draw text: runs the tests, then the platform's process-detach routines as
// ExitProcess would, which release Pango's, cairo's and fontconfig's caches, so that LeakSanitizer's report at
// exit shows only real leaks.
#include <gtest/gtest.h>

#include "platform/modules/detail/module_table.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  plx::platform::detail::detach_modules_at_exit();
  return result;
}
