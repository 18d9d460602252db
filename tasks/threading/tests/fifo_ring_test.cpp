// The circular first-in, first-out queue: order across growth and wrap-around, removal from the middle,
// and the release of what it held.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tasks/threading/fifo_ring.h"

namespace {

using plx::threading::fifo_ring;

std::vector<int> drained(fifo_ring<int>& ring) {
  std::vector<int> out;
  while (!ring.empty()) out.push_back(ring.pop_front());
  return out;
}

TEST(FifoRing, KeepsOrderWhileItWrapsAroundAndGrows) {
  fifo_ring<int> ring;
  int next_in = 0, next_out = 0;
  // Popping part of the way keeps the front away from the buffer's start, so that each growth copies a
  // queue that wraps around.
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 7 + round * 9; ++i) ring.push_back(next_in++);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(ring.pop_front(), next_out++);
    ASSERT_EQ(ring.size(), static_cast<std::size_t>(next_in - next_out));
    ASSERT_EQ(ring.front(), next_out);
  }
  for (const int value : drained(ring)) ASSERT_EQ(value, next_out++);
  EXPECT_EQ(next_out, next_in);
}

TEST(FifoRing, EraseAndTakeAllKeepTheOthersInOrder) {
  fifo_ring<int> ring;
  for (int i = 0; i < 20; ++i) ring.push_back(i);
  for (int i = 0; i < 14; ++i) ring.pop_front();
  for (int i = 20; i < 30; ++i) ring.push_back(i);  // wraps: 14..29
  ring.erase(0);                                     // 14
  ring.erase(5);                                     // 20, across the wrap
  ring.erase(ring.size() - 1);                       // 29
  EXPECT_EQ(ring.at(4), 19);
  std::vector<int> taken{-1};
  ring.take_all(taken);
  EXPECT_EQ(taken, (std::vector<int>{-1, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28}));
  EXPECT_TRUE(ring.empty());
  ring.push_back(7);
  EXPECT_EQ(drained(ring), std::vector<int>{7});
}

TEST(FifoRing, LetsGoOfWhatItPopsOrErases) {
  fifo_ring<std::shared_ptr<int>> ring;
  const auto a = std::make_shared<int>(1), b = std::make_shared<int>(2), c = std::make_shared<int>(3);
  ring.push_back(a);
  ring.push_back(b);
  ring.push_back(c);
  ring.erase(1);
  EXPECT_EQ(b.use_count(), 1);
  EXPECT_EQ(*ring.pop_front(), 1);
  EXPECT_EQ(a.use_count(), 1);
  EXPECT_EQ(ring.front(), c);
}

}  // namespace
