/*
 * A linked queue in which head_ names a dummy node and the first waiting entry sits in the node
 * after it. TryPut takes a node from the free list, fills it and links it behind the tail; Take
 * advances the head and returns the old dummy to the free list. The tail may lag one step behind,
 * and whichever thread notices moves it on. Nodes are recycled but not freed before the queue is
 * destroyed, so a thread with an outdated index still reads valid memory.
 */
#include "base/log/module/entry_queue.h"

namespace plx::log::detail {

static_assert(sizeof(std::atomic<std::uint32_t>) == 4 && std::atomic<std::uint32_t>::is_always_lock_free);

EntryQueue::EntryQueue() : nodes_(new Node[node_count]) {
  // Node 0 is the first dummy; the others form the free list.
  for (std::uint16_t i = 0; i < node_count; ++i) {
    nodes_[i].entry.store(nullptr, std::memory_order_relaxed);
    // Node 0 and the last node end their lists; the others link to their successor, giving the
    // free list 1 to 1024.
    const std::uint16_t next = i == 0 || i + 1 == node_count ? no_node : static_cast<std::uint16_t>(i + 1);
    nodes_[i].next.store(next, std::memory_order_relaxed);
  }
  free_.store(1, std::memory_order_relaxed);
  head_.store(0, std::memory_order_relaxed);
  tail_.store(0, std::memory_order_relaxed);
}

EntryQueue::~EntryQueue() {
  while (Take()) {
  }
}

std::uint16_t EntryQueue::pop_free() noexcept {
  std::uint32_t top = free_.load(std::memory_order_acquire);
  while (index_of(top) != no_node) {
    const std::uint16_t next = index_of(nodes_[index_of(top)].next.load(std::memory_order_acquire));
    // The count in the word makes this fail if the top was popped and pushed back meanwhile, when
    // `next` may be outdated. For example, tagged(3, 0x00020007) is 0x00030003.
    if (free_.compare_exchange_weak(top, tagged(next, top), std::memory_order_acq_rel, std::memory_order_acquire)) {
      return index_of(top);
    }
  }
  return no_node;
}

void EntryQueue::push_free(std::uint16_t index) noexcept {
  std::uint32_t top = free_.load(std::memory_order_acquire);
  for (;;) {
    // The link keeps its own count running across reuse, so a producer still holding an old link
    // word fails its exchange.
    const std::uint32_t link = nodes_[index].next.load(std::memory_order_relaxed);
    nodes_[index].next.store(tagged(index_of(top), link), std::memory_order_release);
    if (free_.compare_exchange_weak(top, tagged(index, top), std::memory_order_acq_rel, std::memory_order_acquire)) {
      return;
    }
  }
}

bool EntryQueue::TryPut(std::unique_ptr<Entry>& entry) noexcept {
  const std::uint16_t node = pop_free();
  if (node == no_node) return false;
  // The entry is stored before the node is linked; the releasing exchange on the predecessor's
  // link then makes it visible to Take.
  nodes_[node].entry.store(entry.get(), std::memory_order_relaxed);
  const std::uint32_t link = nodes_[node].next.load(std::memory_order_relaxed);
  nodes_[node].next.store(tagged(no_node, link), std::memory_order_release);
  for (;;) {
    std::uint32_t tail = tail_.load(std::memory_order_acquire);
    std::uint32_t next = nodes_[index_of(tail)].next.load(std::memory_order_acquire);
    if (tail != tail_.load(std::memory_order_acquire)) continue;
    if (index_of(next) == no_node) {
      if (nodes_[index_of(tail)].next.compare_exchange_weak(next, tagged(node, next), std::memory_order_acq_rel,
                                                            std::memory_order_acquire)) {
        // May fail harmlessly: another thread has then already moved the tail on.
        tail_.compare_exchange_strong(tail, tagged(node, tail), std::memory_order_acq_rel, std::memory_order_acquire);
        // Ownership passes only once the node is linked. A consumer may already have deleted the
        // entry, so it must not be dereferenced here.
        entry.release();
        return true;
      }
    } else {
      // The tail lags behind: move it on first.
      tail_.compare_exchange_strong(tail, tagged(index_of(next), tail), std::memory_order_acq_rel,
                                    std::memory_order_acquire);
    }
  }
}

// Another producer can grab the node that Take freed, hence the loop.
void EntryQueue::Put(std::unique_ptr<Entry> entry) noexcept {
  while (!TryPut(entry)) Take();
}

std::unique_ptr<Entry> EntryQueue::Take() noexcept {
  for (;;) {
    std::uint32_t head = head_.load(std::memory_order_acquire);
    std::uint32_t tail = tail_.load(std::memory_order_acquire);
    const std::uint32_t next = nodes_[index_of(head)].next.load(std::memory_order_acquire);
    if (head != head_.load(std::memory_order_acquire)) continue;
    if (index_of(head) == index_of(tail)) {
      if (index_of(next) == no_node) return nullptr;
      // The tail must leave the dummy before the head does, or the dummy would be recycled while
      // tail_ still names it.
      tail_.compare_exchange_strong(tail, tagged(index_of(next), tail), std::memory_order_acq_rel,
                                    std::memory_order_acquire);
      continue;
    }
    if (index_of(next) == no_node) continue;  // read while the head moved on; read again
    // Read before the exchange: afterwards another consumer may recycle this node and a producer
    // overwrite its entry. If the exchange fails, the pointer is dropped unused.
    Entry* const taken = nodes_[index_of(next)].entry.load(std::memory_order_acquire);
    if (head_.compare_exchange_strong(head, tagged(index_of(next), head), std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
      // The taken node becomes the new dummy; the old dummy goes back to the free list.
      push_free(index_of(head));
      return std::unique_ptr<Entry>(taken);
    }
  }
}

}  // namespace plx::log::detail
