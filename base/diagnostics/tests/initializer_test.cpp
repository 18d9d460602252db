#include "base/diagnostics/initializer.h"

#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "base/diagnostics/tests/report_recorder.h"
#include "tests/support/machine_fixture.h"

namespace plx::wrappers::detail {
namespace {

class initializer_test : public plx::testing::machine_test {};

class counting_initializer : public initializer {
 public:
  counting_initializer(int* deinitialized, bool succeed) {
    if (succeed) set_initialized([deinitialized] { ++*deinitialized; }, "CountingUninitialize");
  }
};

TEST_F(initializer_test, destruction_on_the_initialising_thread_deinitialises_without_report) {
  int deinitialized = 0;
  plx::testing::report_recorder recorder;
  { counting_initializer scope(&deinitialized, true); }
  EXPECT_EQ(deinitialized, 1);
  EXPECT_TRUE(recorder.reports().empty());
}

TEST_F(initializer_test, a_failed_initialisation_is_not_undone) {
  int deinitialized = 0;
  plx::testing::report_recorder recorder;
  { counting_initializer scope(&deinitialized, false); }
  EXPECT_EQ(deinitialized, 0);
  EXPECT_TRUE(recorder.reports().empty());
}

TEST_F(initializer_test, destruction_on_another_thread_reports_and_leaves_deinitialisation_undone) {
  int deinitialized = 0;
  auto scope = std::make_unique<counting_initializer>(&deinitialized, true);
  plx::testing::report_recorder recorder;
  DWORD other_thread = 0;
  std::thread([&] {
    other_thread = GetCurrentThreadId();
    scope.reset();
  }).join();
  EXPECT_EQ(deinitialized, 0);
  const auto reports = recorder.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 0xCEDE0103u);
  EXPECT_EQ(reports[0].message, std::string("CountingUninitialize"));
  EXPECT_EQ(reports[0].parameters, (std::vector<ULONG_PTR>{20, reports[0].parameters[1], 0, 0}));
  EXPECT_EQ(reports[0].thread_id, other_thread);
}

}  // namespace
}  // namespace plx::wrappers::detail
