/*
 * Raises Windows structured exceptions and checks that, while a ScopedSeTranslator is alive, they
 * arrive as C++ structured_exception objects. Other tests install a foreign translator first and
 * check that it is back once the guards are gone. The translator is a per-thread setting, so each
 * of those tests clears it at the end.
 */
#include "framework/exceptions/structured_exception.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/support/machine_fixture.h"

namespace plx::exceptions {
namespace {

class structured_exception_test : public plx::testing::machine_test {};

struct foreign_translation {
  unsigned int code;
};

// Throws a type of its own, so a handler can tell which translator ran.
void foreign_translator(unsigned int code, EXCEPTION_POINTERS*) { throw foreign_translation{code}; }

TEST_F(structured_exception_test, a_raised_access_violation_reaches_the_caller_with_its_code) {
  // For an access violation the first value is the kind of access, 1 for a write, and the second
  // is the address.
  const ULONG_PTR parameters[2] = {1, 0x10};
  try {
    ScopedSeTranslator guard;
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 2, parameters);
    ADD_FAILURE() << "RaiseException returned";
  } catch (const structured_exception& e) {
    EXPECT_EQ(e.code(), 0xC0000005u);
    ASSERT_NE(e.exception_pointers(), nullptr);
    const EXCEPTION_RECORD& record = *e.exception_pointers()->ExceptionRecord;
    EXPECT_EQ(record.ExceptionCode, 0xC0000005u);
    ASSERT_EQ(record.NumberParameters, 2u);
    EXPECT_EQ(record.ExceptionInformation[1], 0x10u);
    // The copy must carry its own record: the pointers differ while the contents match.
    const structured_exception copy = e;
    EXPECT_EQ(copy.code(), e.code());
    EXPECT_NE(copy.exception_pointers(), e.exception_pointers());
    EXPECT_EQ(copy.exception_pointers()->ExceptionRecord->ExceptionInformation[1], 0x10u);
  }
}

TEST_F(structured_exception_test, the_previous_translator_is_back_after_the_guard) {
  _set_se_translator(&foreign_translator);
  {
    ScopedSeTranslator guard;
    // Setting a translator returns the previous one, so passing the same function reads the
    // guard's setting without changing it.
    EXPECT_EQ(_set_se_translator(&TranslateStructuredException), &TranslateStructuredException);
  }
  try {
    ScopedSeTranslator guard;
    // Here the guard is destroyed by unwinding, which has to restore the translator as well.
    throw std::runtime_error("the guarded call failed");
  } catch (const std::runtime_error&) {
  }
  try {
    ScopedSeTranslator guard;
    RaiseException(6, 0, 0, nullptr);
  } catch (const structured_exception& e) {
    EXPECT_EQ(e.code(), 6u);
  }
  EXPECT_EQ(_set_se_translator(nullptr), &foreign_translator);
}

TEST_F(structured_exception_test, guards_nest) {
  _set_se_translator(&foreign_translator);
  {
    ScopedSeTranslator outer;
    {
      // When the inner guard ends, it must put back the outer guard's translator, not the foreign
      // one.
      ScopedSeTranslator inner;
    }
    try {
      RaiseException(1775, 0, 0, nullptr);
    } catch (const structured_exception& e) {
      EXPECT_EQ(e.code(), 1775u);
    }
  }
  try {
    RaiseException(1775, 0, 0, nullptr);
  } catch (const foreign_translation& e) {
    EXPECT_EQ(e.code, 1775u);
  }
  _set_se_translator(nullptr);
}

}  // namespace
}  // namespace plx::exceptions
