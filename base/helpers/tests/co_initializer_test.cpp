// The COM initialiser: pairs of initialisation and de-initialisation, and a thread in the other model.
#include "base/helpers/co_initializer.h"

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "platform/com/com.h"
#include "platform/machine/environment/known_folders.h"

namespace plx::wrappers {
namespace {

TEST(co_initializer, initialises_for_its_scope_and_undoes_it_at_the_end) {
  {
    co_initializer outer(COINIT_APARTMENTTHREADED);
    EXPECT_TRUE(outer.initialized());
    {
      co_initializer again(COINIT_APARTMENTTHREADED);  // S_FALSE also counts and is undone
      EXPECT_TRUE(again.initialized());
      EXPECT_EQ(2u, platform::com_initialization_count());
    }
    EXPECT_EQ(1u, platform::com_initialization_count());
  }
  EXPECT_EQ(0u, platform::com_initialization_count());
}

TEST(co_initializer, a_thread_in_the_other_model_is_left_alone) {
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  {
    co_initializer other(COINIT_APARTMENTTHREADED);
    EXPECT_FALSE(other.initialized());
  }
  EXPECT_EQ(1u, platform::com_initialization_count()) << "the other model's initialisation was undone";
  CoUninitialize();
}

TEST(co_initializer, other_failures_raise_with_the_result) {
  try {
    co_initializer bad(0x100);
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(E_INVALIDARG, e.code());
    EXPECT_STREQ("CoInitializeEx", e.what());
  }
  EXPECT_EQ(0u, platform::com_initialization_count());
}

}  // namespace
}  // namespace plx::wrappers
