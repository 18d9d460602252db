// A signal without arguments: a list of callbacks that an emit calls in the order they were connected. A
// connection is a shared token; disconnecting (or dropping the last copy of the token the signal gave) takes
// the callback out, also while an emit of another thread runs (that emit may still call it once).
//
// Threading: connect, disconnect and emit from any thread; callbacks run on the emitting thread, outside the
// signal's lock, so a callback may connect or disconnect.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plx::crashguard {

class CrashSignal {
 public:
  struct Slot {
    std::function<void()> callback;
    bool connected = true;
  };

  std::shared_ptr<Slot> Connect(std::function<void()> callback) {
    auto slot = std::make_shared<Slot>(Slot{std::move(callback)});
    std::lock_guard<std::mutex> g(lock_);
    slots_.push_back(slot);
    return slot;
  }

  void Disconnect(const std::shared_ptr<Slot>& slot) {
    std::lock_guard<std::mutex> g(lock_);
    if (slot) slot->connected = false;
    std::erase(slots_, slot);
  }

  void Emit() {
    std::vector<std::shared_ptr<Slot>> now;
    {
      std::lock_guard<std::mutex> g(lock_);
      now = slots_;
    }
    for (const auto& slot : now) {
      if (slot->connected && slot->callback) slot->callback();
    }
  }

 private:
  std::mutex lock_;
  std::vector<std::shared_ptr<Slot>> slots_;
};

}  // namespace plx::crashguard
