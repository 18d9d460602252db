// Recycled blocks: a block freed on one thread serves the next allocation of its size on another, through
// the shared depot, also after the freeing thread ended; objects made with the allocator live and die as
// usual.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "tasks/threading/recycled_blocks.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using plx::threading::allocate_recycled;
using plx::threading::free_recycled;

std::vector<void*> allocate_many(std::size_t count, std::size_t bytes) {
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < count; ++i) blocks.push_back(allocate_recycled(bytes));
  return blocks;
}

// Each test uses a size class of its own: the main thread's cache of that class starts empty.
TEST(RecycledBlocks, BlocksFreedOnAnotherThreadServeTheMaker) {
  constexpr std::size_t bytes = 700;
  const std::vector<void*> made = allocate_many(64, bytes);
  const std::set<void*> known(made.begin(), made.end());
  // The freeing thread keeps one bundle as its spare and hands the other to the depot.
  std::thread([&] {
    for (void* block : made) free_recycled(block, bytes);
  }).join();
  const std::vector<void*> again = allocate_many(64, bytes);
  std::size_t reused = 0;
  for (void* block : again) reused += known.count(block);
  // The thread ended: its spare went to the depot too, so every block comes back.
  EXPECT_EQ(reused, 64u);
  for (void* block : again) free_recycled(block, bytes);
}

TEST(RecycledBlocks, LargeAndSmallSizesBothWork) {
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{64}, std::size_t{65}, std::size_t{1024},
                                  std::size_t{1025}, std::size_t{100000}}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<unsigned char*>(allocate_recycled(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
    for (std::size_t i = 0; i < bytes; ++i) block[i] = static_cast<unsigned char>(i);
    free_recycled(block, bytes);
  }
}

TEST(RecycledBlocks, SharedObjectsMadeWithTheAllocatorAreDestroyedOnTheLastRelease) {
  struct counted {
    explicit counted(int& alive) : alive_(alive) { ++alive_; }
    ~counted() { --alive_; }
    int& alive_;
    char payload[200] = {};
  };
  int alive = 0;
  std::vector<std::shared_ptr<counted>> objects;
  for (int i = 0; i < 100; ++i) {
    objects.push_back(std::allocate_shared<counted>(plx::threading::recycling_allocator<counted>{}, alive));
  }
  EXPECT_EQ(alive, 100);
  std::thread([moved = std::move(objects)]() mutable { moved.clear(); }).join();
  EXPECT_EQ(alive, 0);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(RecycledBlocks, AWaitingBlockIsPoisonedForTheAddressChecker) {
  constexpr std::size_t bytes = 300;
  auto* block = static_cast<char*>(allocate_recycled(bytes));
  EXPECT_FALSE(__asan_address_is_poisoned(block + 100));
  free_recycled(block, bytes);
  EXPECT_TRUE(__asan_address_is_poisoned(block + 100));
  void* again = allocate_recycled(bytes);
  EXPECT_EQ(again, block);
  EXPECT_FALSE(__asan_address_is_poisoned(block + 100));
  free_recycled(again, bytes);
}
#endif

}  // namespace
