// Exit actions: heap nodes that the module's exit list owns. A node carries its longevity (higher runs
// earlier) and runs once, from whichever run of exit actions reaches it first; the run deletes it afterwards.
//
// Thread safety: a node is built by one thread and handed to the exit list, which alone touches it after.
#pragma once

#include <memory>
#include <utility>

namespace plx::lifetime {

class at_exit_action_node_base {
 public:
  explicit at_exit_action_node_base(unsigned longevity) noexcept : longevity_(longevity) {}
  virtual ~at_exit_action_node_base() = default;
  at_exit_action_node_base(const at_exit_action_node_base&) = delete;
  at_exit_action_node_base& operator=(const at_exit_action_node_base&) = delete;

  virtual unsigned longevity() const noexcept { return longevity_; }
  virtual void run() = 0;

  at_exit_action_node_base* next = nullptr;  // the exit list's link

 private:
  unsigned longevity_;
};

template <class F>
class at_exit_action_node final : public at_exit_action_node_base {
 public:
  at_exit_action_node(unsigned longevity, F action) : at_exit_action_node_base(longevity), action_(std::move(action)) {}
  void run() override { action_(); }

 private:
  F action_;
};

template <class F>
std::unique_ptr<at_exit_action_node_base> create_at_exit_action_node(unsigned longevity, F action) {
  return std::make_unique<at_exit_action_node<F>>(longevity, std::move(action));
}

}  // namespace plx::lifetime
