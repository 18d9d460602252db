// The bounded queue of entries waiting for the log file or for the writer thread: a lock-free
// multi-producer, multi-consumer queue over a fixed pool of 1025 nodes (one of them always the queue's dummy
// node, so at most 1024 entries wait). Nodes are named by 16-bit indices; the free list, the head and the
// tail are each one 32-bit word holding an index and a modification count, changed only by
// compare-and-exchange, so that a reused index is never mistaken for the one read before.
//
// Thread safety: Put and Take from any number of threads at once. The queue owns the entries it holds and
// deletes them when destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/log/module/entry.h"

namespace plx::log::detail {

class EntryQueue {
 public:
  static constexpr std::uint16_t capacity = 1024;

  EntryQueue();
  ~EntryQueue();
  EntryQueue(const EntryQueue&) = delete;
  EntryQueue& operator=(const EntryQueue&) = delete;

  // Takes the entry; when every node is in use, gives it back (false).
  bool TryPut(std::unique_ptr<Entry>& entry) noexcept;
  // Puts the entry, deleting the oldest waiting entries while the queue is full.
  void Put(std::unique_ptr<Entry> entry) noexcept;
  // The oldest entry, or null when none waits.
  std::unique_ptr<Entry> Take() noexcept;

 private:
  static constexpr std::uint16_t node_count = capacity + 1;
  static constexpr std::uint16_t no_node = node_count;

  struct alignas(64) Node {
    std::atomic<std::uint32_t> next;  // tagged index of the next node
    std::atomic<Entry*> entry;
  };

  static std::uint16_t index_of(std::uint32_t word) noexcept { return static_cast<std::uint16_t>(word & 0xFFFF); }
  static std::uint32_t tagged(std::uint16_t index, std::uint32_t previous) noexcept {
    return (((previous >> 16) + 1) << 16) | index;
  }

  std::uint16_t pop_free() noexcept;
  void push_free(std::uint16_t index) noexcept;

  std::unique_ptr<Node[]> nodes_;
  alignas(64) std::atomic<std::uint32_t> free_;
  alignas(64) std::atomic<std::uint32_t> head_;
  alignas(64) std::atomic<std::uint32_t> tail_;
};

}  // namespace plx::log::detail
