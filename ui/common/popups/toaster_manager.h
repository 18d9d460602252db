// The toaster manager: creates toasters through their params' factory, limits their number (priority 2 may
// pass the maximum by one), keeps them in creation order and keeps the stack along the taskbar edge tidy as
// toasters slide, hide and close.
//
// Thread safety: GUI thread, except SetMaxToastersCount, SetDurationConfig, GetDurationConfig, SetFlag and
// GetFlag (atomic, no lock). The list is guarded by a re-entrant lock held for each whole operation, calls
// into toasters included (toasters call back into the manager while it is held).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "ui/common/popups/popup_params.h"
#include "ui/common/popups/toaster.h"

namespace plx::common_ui::popups {

class IToasterManager {
 public:
  virtual ~IToasterManager() = default;
  // The toaster shown for `params` (an existing one of the same id, updated), or null when refused.
  virtual std::shared_ptr<IToaster> DoToasterMessage(const PopupParams& params) = 0;
  virtual void OnToasterClosed(IToaster* toaster) = 0;
  // The distance from the work-area edge on the taskbar side to the far side of the stack, `except` left out.
  virtual int GetStackExtent(const IToaster* except) = 0;
  virtual void OnToasterHiding(IToaster* toaster, bool adjust) = 0;
  virtual void OnToasterMoved(IToaster* toaster) = 0;
  virtual void MoveBehindOthers(IToaster* toaster) = 0;
  virtual void SetFlag(bool flag) = 0;
  virtual bool GetFlag() const = 0;
  virtual void SetMaxToastersCount(std::int32_t count) = 0;
  virtual void Rearrange() = 0;
  // With an empty id: whether any toaster is listed.
  virtual bool HasToasters(const std::wstring& id) = 0;
  virtual const DurationConfig& GetDurationConfig() const = 0;
  virtual void SetDurationConfig(const DurationConfig& config) = 0;
};

class ToasterManager : public IToasterManager {
 public:
  static constexpr std::int32_t kDefaultMaxToasters = 5;

  ToasterManager() = default;
  ~ToasterManager() override;
  ToasterManager(const ToasterManager&) = delete;
  ToasterManager& operator=(const ToasterManager&) = delete;

  std::shared_ptr<IToaster> DoToasterMessage(const PopupParams& params) override;
  void OnToasterClosed(IToaster* toaster) override;
  int GetStackExtent(const IToaster* except) override;
  void OnToasterHiding(IToaster* toaster, bool adjust) override;
  void OnToasterMoved(IToaster* toaster) override;
  void MoveBehindOthers(IToaster* toaster) override;
  void SetFlag(bool flag) override { flag_.store(flag); }
  bool GetFlag() const override { return flag_.load(); }
  void SetMaxToastersCount(std::int32_t count) override;
  void Rearrange() override;
  bool HasToasters(const std::wstring& id) override;
  const DurationConfig& GetDurationConfig() const override { return durations_; }
  void SetDurationConfig(const DurationConfig& config) override;

  // Takes the toaster out of the list, nothing else.
  virtual void RemoveToaster(IToaster* toaster);

  // The first listed toaster whose id is `id` (case-sensitive), or null.
  std::shared_ptr<IToaster> FindToaster(const std::wstring& id);
  // Destroys every listed toaster's window and empties the list.
  void DestroyAll();

 private:
  using lock = std::lock_guard<std::recursive_mutex>;
  // The list entry at `toaster`, or end.
  std::vector<std::shared_ptr<IToaster>>::iterator Find(const IToaster* toaster);

  std::recursive_mutex lock_;
  std::vector<std::shared_ptr<IToaster>> toasters_;  // creation order
  bool destroying_ = false;
  std::atomic<bool> flag_{true};
  std::atomic<std::int32_t> max_toasters_{kDefaultMaxToasters};
  DurationConfig durations_;
};

}  // namespace plx::common_ui::popups
