// A displayed value that is written only when it changes: the value last shown and the callable that shows a
// new one. Setting an equal value does nothing; a different one is shown first and then kept.
//
// Threading: not synchronised; the owner uses it on one thread (the uninstall progress page: the GUI thread).
#pragma once

#include <functional>
#include <utility>

template <class T>
class ValueUpdater {
 public:
  ValueUpdater() = default;
  ValueUpdater(T initial, std::function<void(const T&)> show) : shown_(std::move(initial)), show_(std::move(show)) {}

  void Set(const T& value) {
    if (value == shown_) return;
    if (show_) show_(value);
    shown_ = value;
  }
  // Takes `value` as shown without showing it.
  void Reset(T value) { shown_ = std::move(value); }
  const T& Shown() const { return shown_; }

 private:
  T shown_{};
  std::function<void(const T&)> show_;
};
