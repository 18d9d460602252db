// A first-in, first-out queue in one growing circular buffer: pushing and popping move no other element and,
// once the buffer has grown to the queue's usual length, allocate nothing (a queue that one thread fills and
// others drain then never frees memory on the draining threads).
//
// Thread safety: none of its own; the owner's lock guards it.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace plx::threading {

template <class T>
class fifo_ring {
 public:
  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }

  T& front() noexcept { return slots_[head_]; }
  const T& front() const noexcept { return slots_[head_]; }
  // The element `index` places behind the front.
  T& at(std::size_t index) noexcept { return slots_[wrap(head_ + index)]; }

  void push_back(T value) {
    if (size_ == slots_.size()) grow();
    slots_[wrap(head_ + size_)] = std::move(value);
    ++size_;
  }

  // Moves the front out.
  T pop_front() {
    T value = std::move(slots_[head_]);
    slots_[head_] = T();
    head_ = wrap(head_ + 1);
    --size_;
    return value;
  }

  // Removes the element `index` places behind the front; the others keep their order.
  void erase(std::size_t index) {
    for (std::size_t i = index; i + 1 < size_; ++i) at(i) = std::move(at(i + 1));
    at(size_ - 1) = T();
    --size_;
  }

  // Moves every element out, in order, leaving the queue empty (its buffer kept).
  void take_all(std::vector<T>& out) {
    out.reserve(out.size() + size_);
    while (size_ != 0) out.push_back(pop_front());
    head_ = 0;
  }

 private:
  // The capacity is a power of two.
  std::size_t wrap(std::size_t index) const noexcept { return index & (slots_.size() - 1); }

  void grow() {
    std::vector<T> larger(slots_.empty() ? 16 : slots_.size() * 2);
    for (std::size_t i = 0; i < size_; ++i) larger[i] = std::move(at(i));
    slots_.swap(larger);
    head_ = 0;
  }

  std::vector<T> slots_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace plx::threading
