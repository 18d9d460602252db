// The parameters of a popup and of a toaster: what a caller hands the toaster manager to show one. The
// manager clones them and the toaster keeps the clone; most fields are only stored and copied. The
// durations are atomic so that other threads may set them while the GUI thread reads.
//
// Thread safety: a value; one thread at a time, except DurationConfig's fields (atomic).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plx::common_ui::popups {

class IToaster;

// Creates the toaster object of a params set (the concrete toaster's class decides the window).
class IToasterFactory {
 public:
  virtual ~IToasterFactory() = default;
  virtual std::shared_ptr<IToaster> Create() = 0;
};

// Total and restore duration in seconds; stored and handed out only.
struct DurationConfig {
  static constexpr std::int32_t kDefaultTotal = 604800;
  static constexpr std::int32_t kDefaultRestore = 86400;

  DurationConfig() = default;
  DurationConfig(std::int32_t total_seconds, std::int32_t restore_seconds)
      : total(total_seconds), restore(restore_seconds) {}
  DurationConfig(const DurationConfig& other) : total(other.total.load()), restore(other.restore.load()) {}
  DurationConfig& operator=(const DurationConfig& other) {
    total.store(other.total.load());
    restore.store(other.restore.load());
    return *this;
  }

  std::atomic<std::int32_t> total{kDefaultTotal};
  std::atomic<std::int32_t> restore{kDefaultRestore};
};

class PopupParams {
 public:
  PopupParams() = default;
  PopupParams(const PopupParams&) = default;
  PopupParams& operator=(const PopupParams&) = default;
  virtual ~PopupParams() = default;
  // A new heap copy of the params' dynamic type; null when the copy cannot be made.
  virtual std::unique_ptr<PopupParams> Clone() const;

  std::wstring url;
  std::wstring id;  // empty: the manager assigns one
  std::int32_t style = 0;
  std::int32_t kind = 0;  // 1: a popup message
  std::int32_t reserved_first = 0;
  std::int32_t reserved_second = 0;
  std::function<void()> callback;
};

class ToasterParams : public PopupParams {
 public:
  static constexpr std::int32_t kDefaultPriority = 1;
  // Priority that allows a toaster beyond the manager's maximum count.
  static constexpr std::int32_t kPriorityBeyondMaximum = 2;

  ToasterParams() = default;
  std::unique_ptr<PopupParams> Clone() const override;
  // Params of `kind` and `style_value` with every other field at its default.
  static ToasterParams InitDefaults(std::int32_t kind, std::int32_t style_value);

  std::wstring text;
  std::int32_t display_seconds = 0;  // 0: no display timer
  std::int32_t element_id = -1;
  bool flag_a = false;
  bool flag_b = true;
  bool flag_c = false;
  bool minimize_on_expiry = false;
  bool respect_full_screen = true;
  std::int32_t value_first = 0;
  std::int32_t value_second = 0;
  DurationConfig durations;
  std::int32_t priority = kDefaultPriority;
  std::shared_ptr<IToasterFactory> factory;
};

}  // namespace plx::common_ui::popups
