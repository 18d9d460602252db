/*
 * Throws the exception classes in their different forms and checks the text and code that a
 * handler then sees. Most cases go through a real throw and catch by a base type, so copying and
 * matching are tested along with construction. Text is expected as UTF-8 whichever width it was
 * given in, and a code of -1 marks a form that was given none.
 */
#include "framework/exceptions/exceptions.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/diagnostics/tests/report_recorder.h"
#include "tests/support/machine_fixture.h"

namespace plx::exceptions {
namespace {

class exceptions_test : public plx::testing::machine_test {};

// Stands for the task library's cancellation.
class cancellation : public special_handling_exception_base {};

TEST_F(exceptions_test, a_code_alone_has_no_text) {
  try {
    throw error(5);
  } catch (const detail::base& e) {
    EXPECT_EQ(e.code(), 5);
    EXPECT_STREQ(e.what(), "Unknown exception");
  }
}

TEST_F(exceptions_test, constructor_forms_give_their_code_and_text) {
  struct form_case {
    const char* name;
    error thrown;
    int code;
    const char* text;
  };
  // With 16-bit wchar_t the emoji is a surrogate pair, so the conversion must join two units into
  // one four-byte UTF-8 sequence.
  const std::wstring accented = L"Caf\u00E9 \U0001F600";
  // Null and empty text differ: a null pointer gives "Unknown exception", while an empty string
  // stays "".
  const form_case cases[] = {
      {"code and narrow text", error(7, "Bad state"), 7, "Bad state"},
      {"narrow string", error(std::string("Plain")), -1, "Plain"},
      {"code and wide text", error(3, accented.c_str()), 3, "Caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"wide string", error(accented), -1, "Caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"null narrow text", error(4, static_cast<const char*>(nullptr)), 4, "Unknown exception"},
      {"null wide text", error(4, static_cast<const wchar_t*>(nullptr)), 4, "Unknown exception"},
      {"empty text", error(std::string()), -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Throwing a const element copies it, so the handler checks the copy's text and code.
      throw c.thrown;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.text);
      EXPECT_EQ(dynamic_cast<const detail::base&>(e).code(), c.code);
    }
  }
}

TEST_F(exceptions_test, copies_own_their_text) {
  auto original = std::make_unique<error>(9, "Copied text");
  const error copy(*original);
  error assigned(1);
  assigned = *original;
  // The source is destroyed before the checks, so a copy that only borrowed its text pointer would
  // now dangle.
  original.reset();
  EXPECT_STREQ(copy.what(), "Copied text");
  EXPECT_EQ(copy.code(), 9);
  EXPECT_STREQ(assigned.what(), "Copied text");
  EXPECT_EQ(assigned.code(), 9);
  EXPECT_NE(copy.what(), assigned.what());
  error self(2, "Self");
  // Self-assignment must not release the text before it has been copied.
  self = *&self;
  EXPECT_STREQ(self.what(), "Self");
}

TEST_F(exceptions_test, subclasses_offer_the_forms_and_are_caught_as_error) {
  auto text_of = [](auto&& thrown) -> std::string {
    try {
      // The parameter's static type is the concrete subclass, so that type is thrown and the
      // handler has to match it through its base.
      throw thrown;
    } catch (const error& e) {
      return std::to_string(e.code()) + ":" + e.what();
    }
  };
  EXPECT_EQ(text_of(logic_error(2, "logic")), "2:logic");
  EXPECT_EQ(text_of(runtime_error(std::wstring(L"\u00E9"))), "-1:\xC3\xA9");
  EXPECT_EQ(text_of(property_error(error_formatted, 6, "property {}", 1u)), "6:property 1");
  EXPECT_EQ(text_of(delay_load_failed(126)), "126:Unknown exception");
  EXPECT_EQ(text_of(mi::load_dll_imports_failed()), "-1:Could not load dll imports");
}

// The inner handler gets the first chance. If cancellation derived from Generic, it would stop
// there and return false; otherwise it reaches the outer handler.
template <class Generic>
bool passes_handler_for() {
  try {
    try {
      throw cancellation();
    } catch (const Generic&) {
      return false;
    }
  } catch (const special_handling_exception_base&) {
    return true;
  }
}

TEST_F(exceptions_test, cancellation_passes_generic_handlers) {
  EXPECT_TRUE(passes_handler_for<std::exception>());
  EXPECT_TRUE(passes_handler_for<detail::base>());
  EXPECT_TRUE(passes_handler_for<error>());
}

TEST_F(exceptions_test, an_error_can_carry_the_exception_being_handled) {
  try {
    try {
      throw std::runtime_error("inner");
    } catch (...) {
      // The thrown object derives from both error and std::nested_exception, so it still matches
      // the error handler below and rethrow_if_nested can find the inner exception.
      std::throw_with_nested(error(13, "outer"));
    }
  } catch (const error& e) {
    EXPECT_STREQ(e.what(), "outer");
    EXPECT_EQ(e.code(), 13);
    EXPECT_THROW(std::rethrow_if_nested(e), std::runtime_error);
  }
}

TEST_F(exceptions_test, set_message_replaces_the_text) {
  error e(1, "first");
  e.set_message(L"second \u4E2D");
  EXPECT_STREQ(e.what(), "second \xE4\xB8\xAD");
  e.set_message(nullptr);
  EXPECT_STREQ(e.what(), "Unknown exception");
}

TEST_F(exceptions_test, ordinary_errors_raise_no_report) {
  // The recorder has to exist before the errors. Each error lives in its own block, so its
  // destruction is covered too.
  plx::testing::report_recorder recorder;
  { error e(1, "quiet"); }
  { logic_error e(std::wstring(L"quiet")); }
  { error e(error_formatted, 1, "quiet {}", 1); }
  EXPECT_TRUE(recorder.reports().empty());
}

}  // namespace
}  // namespace plx::exceptions
