/*
 * Checks that constructing a fatal or logical_failure raises exactly one report, with the finished
 * text and a context that points at the constructing code. A report_recorder created before the
 * exceptions collects the reports, and each test compares them with the objects while these are
 * still alive. The last test uses two globals, filled by the constructing function, to bound the
 * expected instruction pointer and frame.
 */
#include <string>

#include <gtest/gtest.h>

#include "base/diagnostics/tests/report_recorder.h"
#include "framework/exceptions/exceptions.h"
#include "tests/support/machine_fixture.h"

namespace plx::exceptions {
namespace {

class dumper_exceptions_test : public plx::testing::machine_test {};

// The report raised while constructing an exception: message = what(), value = the object, context attached.
void expect_report_of(const plx::testing::recorded_report& report, DWORD code, const std::exception& object) {
  EXPECT_EQ(report.code, code);
  EXPECT_EQ(report.message, std::string(object.what()));
  // An ASSERT, because the next check reads element 3.
  ASSERT_EQ(report.parameters.size(), 4u);
  EXPECT_EQ(report.parameters[3], reinterpret_cast<ULONG_PTR>(&object));
  ASSERT_TRUE(report.record.has_value());
  // The record has this fixed code of its own, apart from the report code compared above.
  EXPECT_EQ(report.record->ExceptionCode, 0xCEDE0000u);
  // The record's address is RaiseException itself; the place of construction has to be read from
  // the context's Rip.
  EXPECT_EQ(report.record->ExceptionAddress, reinterpret_cast<PVOID>(&RaiseException));
  ASSERT_TRUE(report.context.has_value());
  EXPECT_NE(report.context->Rip, 0u);
}

TEST_F(dumper_exceptions_test, fatal_reports_a_standard_dump_and_is_still_thrown) {
  plx::testing::report_recorder recorder;
  bool caught = false;
  const void* thrown_address = nullptr;
  try {
    fatal failure(std::string("Invariant broken"));
    // Taken through the std::exception base, as in the handler below, so that both addresses mean
    // the same subobject.
    thrown_address = static_cast<const std::exception*>(&failure);
    const auto reports = recorder.reports();
    ASSERT_EQ(reports.size(), 1u);
    // Has to run before the throw, while the object whose address the report holds still exists.
    expect_report_of(reports[0], 0xCEDE0703, failure);
    throw failure;
  } catch (const detail::base& e) {
    caught = true;
    EXPECT_STREQ(e.what(), "Invariant broken");
    EXPECT_EQ(e.code(), -1);
    EXPECT_NE(static_cast<const void*>(static_cast<const std::exception*>(&e)), thrown_address);
  }
  EXPECT_TRUE(caught);
  // The copy made by the throw raised nothing.
  EXPECT_EQ(recorder.reports().size(), 1u);
}

TEST_F(dumper_exceptions_test, every_fatal_form_reports_its_text) {
  plx::testing::report_recorder recorder;
  const fatal wide(std::wstring(L"Invalid brand \u00E9"));
  const fatal coded(6, "Handle gone");
  // U+00E9 takes two bytes in UTF-8, C3 A9.
  EXPECT_STREQ(wide.what(), "Invalid brand \xC3\xA9");
  EXPECT_EQ(wide.code(), -1);
  EXPECT_EQ(coded.code(), 6);
  const auto reports = recorder.reports();
  ASSERT_EQ(reports.size(), 2u);
  // Reports are kept in the order of construction, so the wide form comes first.
  expect_report_of(reports[0], 0xCEDE0703, wide);
  expect_report_of(reports[1], 0xCEDE0703, coded);
}

TEST_F(dumper_exceptions_test, logical_failure_reports_a_stack_dump_for_every_form) {
  plx::testing::report_recorder recorder;
  // One entry for each way to construct a logical_failure, so nine entries must give nine reports.
  const logical_failure forms[] = {
      logical_failure(5),
      logical_failure(5, "misuse"),
      logical_failure(std::string("misuse")),
      logical_failure(5, L"misuse \u00E9"),
      logical_failure(std::wstring(L"misuse")),
      logical_failure(error_formatted, 5, "misuse {}", std::wstring(L"\u00E9")),
      logical_failure(error_formatted, "misuse {}", 1u),
      logical_failure(error_formatted, 5, L"misuse {}", L"x"),
      logical_failure(error_formatted, L"misuse {}", -1),
  };
  const auto reports = recorder.reports();
  ASSERT_EQ(reports.size(), std::size(forms));
  for (std::size_t i = 0; i < std::size(forms); ++i) {
    SCOPED_TRACE(forms[i].what());
    // The report names the text complete, and the object built in place.
    EXPECT_EQ(reports[i].code, 0xCEDE0701u);
    EXPECT_EQ(reports[i].message, std::string(forms[i].what()));
  }
  // Built from a code alone, so both what() and the report show the default text.
  EXPECT_STREQ(forms[0].what(), "Unknown exception");
  EXPECT_STREQ(forms[3].what(), "misuse \xC3\xA9");
  // The wide argument went into a narrow format and still comes out as UTF-8.
  EXPECT_STREQ(forms[5].what(), "misuse \xC3\xA9");
  // Entries 6 and 8 pass no code, so it defaults to -1; their 1 and -1 are format arguments.
  EXPECT_EQ(forms[6].code(), -1);
  EXPECT_EQ(forms[8].code(), -1);
  try {
    throw logical_failure(2, "caught as logic_error");
  } catch (const logic_error& e) {
    EXPECT_EQ(e.code(), 2);
  }
}

// Where the constructing function lies: its frame, and the code from its start to just after the
// construction (a label address, a GNU extension).
DWORD64 g_thrower_frame = 0;
const void* g_after_construction = nullptr;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"  // a label's address is code, not a local variable
// Kept out of line so that the function has a frame and a start address of its own, which the test
// compares with the context.
template <class E>
__attribute__((noinline)) void construct_and_report() {
  g_thrower_frame = reinterpret_cast<DWORD64>(__builtin_frame_address(0));
  {
    // The inner scope destroys the object before the label, so the label lies after all code that
    // deals with it.
    E failure(std::string("from the thrower"));
    (void)failure;
  }
after:
  g_after_construction = &&after;
}
#pragma GCC diagnostic pop

TEST_F(dumper_exceptions_test, the_context_names_the_code_that_constructs_the_exception) {
  auto check = [](void (*construct)()) {
    plx::testing::report_recorder recorder;
    // Must run before the globals are read, since each call overwrites both for its own
    // instantiation.
    construct();
    const auto reports = recorder.reports();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].context.has_value());
    // The instruction pointer is where the constructing function resumes after the constructor; the frame is
    // the constructor's, just below the constructing function's.
    const DWORD64 rip = reports[0].context->Rip;
    // Together with the next check this places Rip after the start of the constructing function
    // and no later than its label.
    EXPECT_GT(rip, reinterpret_cast<DWORD64>(construct));
    EXPECT_LE(rip, reinterpret_cast<DWORD64>(g_after_construction));
    EXPECT_LT(reports[0].context->Rbp, g_thrower_frame);
    // The stack grows downwards, so a called constructor has the lower frame address; 0x10000
    // allows it at most 64 KiB of distance.
    EXPECT_GT(reports[0].context->Rbp, g_thrower_frame - 0x10000);
  };
  // Both reporting classes are checked, as each inlines report() into its own constructor and
  // relies on the same count of skipped frames.
  check(&construct_and_report<fatal>);
  check(&construct_and_report<logical_failure>);
}

}  // namespace
}  // namespace plx::exceptions
