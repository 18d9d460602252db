#include "base/diagnostics/exception_records.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/machine_fixture.h"

namespace plx::exceptions::detail {
namespace {

class exception_records_test : public plx::testing::machine_test {};

struct thrown_object {
  std::exception_ptr pointer;
  EXCEPTION_RECORD record{};
  EXCEPTION_POINTERS pointers{&record, nullptr};

  explicit thrown_object(std::exception_ptr thrown) : pointer(std::move(thrown)) {
    record.ExceptionCode = cpp_exception_code;
    record.NumberParameters = 3;
    record.ExceptionInformation[0] = cpp_exception_magic;
    record.ExceptionInformation[1] = 0x1000;  // the object's address; not read
    record.ExceptionInformation[2] = reinterpret_cast<ULONG_PTR>(&pointer);
  }
};

TEST_F(exception_records_test, a_record_of_a_thrown_object_gives_that_object) {
  thrown_object thrown(std::make_exception_ptr(std::runtime_error("in flight")));
  const std::exception_ptr copy = cpp_exception_from_record(&thrown.pointers);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy, thrown.pointer);
  try {
    std::rethrow_exception(copy);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "in flight");
  }
}

TEST_F(exception_records_test, every_other_record_gives_an_empty_pointer) {
  struct record_case {
    const char* name;
    void (*change)(EXCEPTION_RECORD&);
  };
  const record_case cases[] = {
      {"access violation", [](EXCEPTION_RECORD& r) { r.ExceptionCode = EXCEPTION_ACCESS_VIOLATION; }},
      {"report", [](EXCEPTION_RECORD& r) { r.ExceptionCode = 0xCEDE0303; }},
      {"other marker", [](EXCEPTION_RECORD& r) { r.ExceptionInformation[0] = 0x19930521; }},
      {"two parameters", [](EXCEPTION_RECORD& r) { r.NumberParameters = 2; }},
      {"four parameters", [](EXCEPTION_RECORD& r) { r.NumberParameters = 4; }},
      {"no throw information", [](EXCEPTION_RECORD& r) { r.ExceptionInformation[2] = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    thrown_object thrown(std::make_exception_ptr(std::runtime_error("in flight")));
    c.change(thrown.record);
    EXPECT_FALSE(cpp_exception_from_record(&thrown.pointers));
  }
  EXCEPTION_POINTERS no_record{nullptr, nullptr};
  EXPECT_FALSE(cpp_exception_from_record(&no_record));
  EXPECT_FALSE(cpp_exception_from_record(nullptr));
}

}  // namespace
}  // namespace plx::exceptions::detail
