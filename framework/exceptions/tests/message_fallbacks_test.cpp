// Out-of-memory paths of the message conversion and the formatted constructors. This program replaces the
// global allocation functions so that a test can make every allocation fail for a moment.
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "base/diagnostics/tests/report_recorder.h"
#include "framework/exceptions/exceptions.h"
#include "tests/support/machine_fixture.h"

namespace {

// Per thread, so that the machine's own threads keep allocating.
thread_local bool allocations_fail = false;

// The flag is tested before malloc, so a failing thread never reaches the heap. A size of 0 is
// raised to 1 because malloc(0) may return null, which would be taken for exhaustion.
void* allocate(std::size_t size) {
  if (allocations_fail) throw std::bad_alloc();
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}

// Allocation on this thread fails between construction and destruction.
struct failing_allocations {
  failing_allocations() { allocations_fail = true; }
  // Clears the flag instead of restoring an earlier value, so guards must not be nested: the inner
  // one would end the outer one's effect.
  ~failing_allocations() { allocations_fail = false; }
};

}  // namespace

// The replacements form one set: memory comes from malloc, so each delete form below must use
// free.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The exception is turned into null here, because letting it leave a noexcept function would end
// the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace plx::exceptions {
namespace {

class message_fallbacks_test : public plx::testing::machine_test {};

TEST_F(message_fallbacks_test, set_message_without_memory_keeps_a_fixed_text) {
  error e(3, "before");
  {
    // The guard has its own block, so allocation works again before the checks, which may allocate
    // themselves.
    failing_allocations no_memory;
    // The length matters: a text that fits inside std::string needs no allocation and would not
    // fail.
    e.set_message(L"a message too long for the small-string buffer of std::string");
  }
  EXPECT_STREQ(e.what(), "Failed to convert exception message: out of memory");
  EXPECT_EQ(e.code(), 3);
  // The fixed text survives copies, and a later message replaces it.
  const error copy = e;
  EXPECT_STREQ(copy.what(), "Failed to convert exception message: out of memory");
  // Allocation works again, so the conversion succeeds and the fixed text is not permanent.
  e.set_message(L"after");
  EXPECT_STREQ(e.what(), "after");
}

TEST_F(message_fallbacks_test, a_wide_text_constructor_without_memory_still_builds_the_exception) {
  plx::testing::report_recorder recorder;
  // The returned error is built directly in the caller's variable while the guard is still alive.
  // The guard ends only afterwards, so the constructor runs without memory but the checks do not.
  auto build = [] {
    failing_allocations no_memory;
    return error(4, L"a message too long for the small-string buffer of std::string");
  };
  const error e = build();
  EXPECT_STREQ(e.what(), "Failed to convert exception message: out of memory");
  EXPECT_EQ(e.code(), 4);
  // Falling back to the fixed text raises no report either.
  EXPECT_TRUE(recorder.reports().empty());
}

// The fixed text says "format" here, not "convert" as for plain wide text, so the message tells
// which route failed. The narrow and wide forms share it, and both keep their code.
TEST_F(message_fallbacks_test, formatted_constructors_without_memory_keep_a_fixed_text) {
  auto narrow = [] {
    failing_allocations no_memory;
    return error(error_formatted, 5, "value {} and more text than a small string holds", 1);
  };
  auto wide = [] {
    failing_allocations no_memory;
    return error(error_formatted, 6, L"value {} and more text than a small string holds", 1);
  };
  const error narrow_error = narrow();
  const error wide_error = wide();
  EXPECT_STREQ(narrow_error.what(), "Failed to format exception message: out of memory");
  EXPECT_EQ(narrow_error.code(), 5);
  EXPECT_STREQ(wide_error.what(), "Failed to format exception message: out of memory");
  EXPECT_EQ(wide_error.code(), 6);
}

}  // namespace
}  // namespace plx::exceptions
