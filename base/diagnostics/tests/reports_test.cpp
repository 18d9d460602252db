#include "base/diagnostics/reports.h"

#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/diagnostics/tests/report_recorder.h"
#include "tests/support/machine_fixture.h"

namespace plx::exceptions::dump {
namespace {

class reports_test : public plx::testing::machine_test {};

struct report_case {
  const char* name;
  std::function<void()> raise;
  DWORD code;
  std::vector<ULONG_PTR> parameters;  // expected words; ~0 marks the message pointer, checked separately
  const char* message;                // null: no message expected
};

const char report_text[] = "broken state";
const int some_object = 0;
EXCEPTION_POINTERS some_pointers{};
constexpr ULONG_PTR message_pointer = ~ULONG_PTR{0};

TEST_F(reports_test, codes_and_parameters_follow_the_form) {
  const auto object = reinterpret_cast<ULONG_PTR>(&some_object);
  const auto pointers = reinterpret_cast<ULONG_PTR>(&some_pointers);
  const report_case cases[] = {
      {"bare", [] { raise_report(nullptr, 0, kind::standard); }, 0xCEDE0003, {0, 0, 0, 0}, nullptr},
      {"short form", [] { raise_report(report_text, kind::stack_this_thread); }, 0xCEDE0101,
       {12, message_pointer, 0, 0}, report_text},
      {"value only", [] { raise_report(nullptr, &some_object, kind::stack_this_thread); }, 0xCEDE0201,
       {0, 0, 0, object}, nullptr},
      {"message and object", [] { raise_report(report_text, &some_object, kind::standard); }, 0xCEDE0303,
       {12, message_pointer, 0, object}, report_text},
      {"number", [] { raise_report_with_code(report_text, kind::standard, 1775); }, 0xCEDE0103,
       {12, message_pointer, 0, 0, 1775}, report_text},
      {"number without message", [] { raise_report_with_code(nullptr, kind::stack_this_thread, 5); }, 0xCEDE0001,
       {0, 0, 0, 0, 5}, nullptr},
      {"pointers", [] { raise_report_with_exception_pointers(nullptr, &some_pointers, kind::standard, 0); },
       0xCEDE0403, {0, 0, pointers, 0}, nullptr},
      {"pointers, message and object",
       [] { raise_report_with_exception_pointers(report_text, &some_pointers, kind::standard, 7); }, 0xCEDE0703,
       {12, message_pointer, pointers, 7}, report_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plx::testing::report_recorder recorder;
    c.raise();  // returns: the report is resumed
    const auto reports = recorder.reports();
    ASSERT_EQ(reports.size(), 1u);
    const auto& report = reports[0];
    EXPECT_EQ(report.code, c.code);
    EXPECT_EQ(report.flags, 0u);
    ASSERT_EQ(report.parameters.size(), c.parameters.size());
    for (std::size_t i = 0; i < c.parameters.size(); ++i) {
      if (c.parameters[i] == message_pointer) {
        EXPECT_EQ(report.parameters[i], reinterpret_cast<ULONG_PTR>(c.message)) << "parameter " << i;
      } else {
        EXPECT_EQ(report.parameters[i], c.parameters[i]) << "parameter " << i;
      }
    }
    if (c.message != nullptr) {
      EXPECT_EQ(report.message, std::string(c.message));
    }
  }
}

TEST_F(reports_test, report_with_context_carries_its_own_record_and_the_context) {
  CONTEXT context{};
  context.ContextFlags = CONTEXT_FULL;
  context.Rip = 0x1234;
  context.Rbp = 0x5678;
  context.Rax = 42;
  plx::testing::report_recorder recorder;
  raise_report_with_context(report_text, 9, context, kind::stack_this_thread);
  const auto reports = recorder.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 0xCEDE0701u);
  EXPECT_EQ(reports[0].parameters[3], 9u);
  ASSERT_TRUE(reports[0].record.has_value());
  EXPECT_EQ(reports[0].record->ExceptionCode, 0xCEDE0000u);
  EXPECT_EQ(reports[0].record->ExceptionFlags, 0u);
  EXPECT_EQ(reports[0].record->ExceptionRecord, nullptr);
  EXPECT_EQ(reports[0].record->ExceptionAddress, reinterpret_cast<PVOID>(&RaiseException));
  EXPECT_EQ(reports[0].record->NumberParameters, 0u);
  ASSERT_TRUE(reports[0].context.has_value());
  EXPECT_EQ(reports[0].context->Rip, 0x1234u);
  EXPECT_EQ(reports[0].context->Rbp, 0x5678u);
  EXPECT_EQ(reports[0].context->Rax, 42u);
}

TEST_F(reports_test, exception_dumps_report_the_text_and_the_object) {
  const std::runtime_error failure("it broke");
  const CONTEXT context = capture_context(3);
  plx::testing::report_recorder recorder;
  standard(failure, context);
  stack_this_thread(failure, context);
  const auto reports = recorder.reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].code, 0xCEDE0703u);
  EXPECT_EQ(reports[1].code, 0xCEDE0701u);
  for (const auto& report : reports) {
    EXPECT_EQ(report.message, std::string("it broke"));
    EXPECT_EQ(report.parameters[3], reinterpret_cast<ULONG_PTR>(&failure));
    ASSERT_TRUE(report.context.has_value());
    EXPECT_EQ(report.context->Rip, context.Rip);
  }
}

}  // namespace
}  // namespace plx::exceptions::dump
