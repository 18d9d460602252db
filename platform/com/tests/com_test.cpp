// COM initialisation counts per thread and the refusal of a second concurrency model.
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/com.h"
#include "platform/machine/environment/known_folders.h"

namespace {

TEST(com_apartments, counts_per_thread_and_refuses_the_other_model) {
  ASSERT_EQ(0u, plx::platform::com_initialization_count());
  EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  EXPECT_EQ(2u, plx::platform::com_initialization_count());
  std::thread([] {
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)) << "another thread has its own apartment";
    CoUninitialize();
  }).join();
  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many changes nothing
  EXPECT_EQ(0u, plx::platform::com_initialization_count());
  EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  CoUninitialize();
  int reserved = 0;
  EXPECT_EQ(E_INVALIDARG, CoInitializeEx(&reserved, COINIT_MULTITHREADED));
  EXPECT_EQ(E_INVALIDARG, CoInitializeEx(nullptr, 0x100));
}

}  // namespace
