#include "base/log/module/entry_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace detail = plx::log::detail;

std::unique_ptr<detail::Entry> numbered(int number) {
  auto entry = std::make_unique<detail::Entry>();
  entry->level = number;
  return entry;
}

TEST(EntryQueue, KeepsTheLast1024AndDropsTheOldest) {
  detail::EntryQueue queue;
  EXPECT_EQ(queue.Take(), nullptr);
  for (int i = 0; i < 1500; ++i) queue.Put(numbered(i));
  std::unique_ptr<detail::Entry> extra = numbered(-1);
  EXPECT_FALSE(queue.TryPut(extra));  // full: the entry stays with the caller
  EXPECT_NE(extra, nullptr);
  for (int expected = 1500 - 1024; expected < 1500; ++expected) {
    std::unique_ptr<detail::Entry> taken = queue.Take();
    ASSERT_NE(taken, nullptr);
    ASSERT_EQ(taken->level, expected);
  }
  EXPECT_EQ(queue.Take(), nullptr);
  // Every node is free again.
  for (int i = 0; i < 1024; ++i) {
    std::unique_ptr<detail::Entry> entry = numbered(i);
    ASSERT_TRUE(queue.TryPut(entry)) << i;
  }
}

TEST(EntryQueue, ManyProducersAndConsumersLoseNothing) {
  constexpr int producers = 8;
  constexpr int per_producer = 20000;
  detail::EntryQueue queue;
  std::atomic<int> producing{producers};
  std::vector<std::vector<int>> seen(producers);
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < per_producer; ++i) {
        std::unique_ptr<detail::Entry> entry = numbered(i);
        entry->process_id = static_cast<std::uint32_t>(p);
        while (!queue.TryPut(entry)) std::this_thread::yield();
      }
      producing.fetch_sub(1);
    });
  }
  std::vector<std::vector<std::vector<int>>> taken(2, std::vector<std::vector<int>>(producers));
  std::vector<std::thread> consumers;
  for (int c = 0; c < 2; ++c) {
    consumers.emplace_back([&, c] {
      for (;;) {
        std::unique_ptr<detail::Entry> entry = queue.Take();
        if (entry) {
          taken[c][entry->process_id].push_back(entry->level);
        } else if (producing.load() == 0) {
          if (!(entry = queue.Take())) return;
          taken[c][entry->process_id].push_back(entry->level);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  for (auto& t : consumers) t.join();
  for (int p = 0; p < producers; ++p) {
    // Each consumer sees one producer's entries in the order they were put, and together they see all.
    std::size_t total = 0;
    for (int c = 0; c < 2; ++c) {
      const std::vector<int>& part = taken[c][p];
      for (std::size_t i = 1; i < part.size(); ++i) ASSERT_LT(part[i - 1], part[i]);
      total += part.size();
    }
    EXPECT_EQ(total, static_cast<std::size_t>(per_producer)) << p;
  }
}

}  // namespace
