// The engine's progress hub: setup operations, install-group evaluation and downloads report a title, a
// description, two progress channels (0 the main progress, 1 the sub-step, reset whenever the main
// percentage changes) and display switches; the hub fans each report out to its listeners and answers
// whether the run has been cancelled, that is, whether a cancel was requested or the shared global-shutdown
// event was ever seen set.
//
// Threading: any thread. One re-entrant lock serialises listeners, channels, texts and the string source;
// listeners are called while it is held. The cancelled flag is atomic and the event is only polled.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/progress/progress_interface.h"
#include "platform/base/types.h"

namespace plx::mervik {

class ProgressCallback {
 public:
  // Opens or creates the shared global-shutdown event (manual reset, not signalled); without it the run is
  // never reported as cancelled.
  ProgressCallback();
  virtual ~ProgressCallback();
  ProgressCallback(const ProgressCallback&) = delete;
  ProgressCallback& operator=(const ProgressCallback&) = delete;

  // False for null and for a listener already present.
  virtual bool AddListener(ProgressInterface* listener);
  virtual bool RemoveListener(ProgressInterface* listener);

  // Every report returns whether the run is cancelled; while muted it does nothing and returns false.
  virtual bool SetTitleById(std::uint32_t id);
  virtual bool SetTitle(const wchar_t* text);
  virtual bool SetDescriptionById(std::uint32_t id);
  virtual bool SetDescription(const wchar_t* text);
  virtual std::uint64_t GetPosition0();
  virtual std::uint64_t GetPosition1();
  virtual std::int32_t GetPercent0();
  virtual std::int32_t GetPercent1();
  virtual std::wstring GetTitle();
  virtual std::wstring GetDescription();
  virtual bool SetPosition0(std::uint32_t low, std::uint32_t high);
  virtual bool SetPosition1(std::uint32_t low, std::uint32_t high);
  virtual bool AddPosition0(std::uint32_t low, std::uint32_t high);
  virtual bool AddPosition1(std::uint32_t low, std::uint32_t high);
  virtual bool NotifyFinished(std::int32_t value);
  virtual bool SetRange0(std::uint32_t low, std::uint32_t high);
  virtual bool SetRange1(std::uint32_t low, std::uint32_t high);
  virtual bool ShowProgress(bool show);
  virtual bool SetIndeterminate(bool indeterminate, std::int32_t value);
  virtual bool EnableCancel(bool enable);

  // Forgets a cancellation seen so far (the shared event is polled again by the next report).
  void ClearCancel() { cancelled_.exchange(0); }
  // The user's cancel button, or the service's task reply, asks the running operation to end: every later
  // report answers cancelled until the next ClearCancel.
  void RequestCancel() { cancelled_.store(1); }
  // Set around the setup-binaries update, whose reports are dropped.
  void SetMuted(bool muted);
  // The GUI host while it exists; null detaches it.
  void SetStringSource(IPmGuiConnector* source);
  // Which channel the listeners show (0 primary, 1 secondary); a download of its own switches to 1 and back.
  void SetReportedChannel(std::uint8_t channel);
  std::uint8_t GetReportedChannel();
  // Held while a caller switches the reported channel, so that a reader sees the switch and its values whole.
  std::recursive_mutex& Lock() { return lock_; }
  // The secondary channel's maximum.
  std::uint64_t GetRange1();

 private:
  struct Channel {
    bool dirty = true;
    std::uint64_t range = 100;
    std::uint64_t position = 0;
    std::int32_t percent = 0;
  };

  bool IsCancelled();
  bool UpdatePosition(int channel, std::uint64_t value, bool add);
  bool UpdateRange(int channel, std::uint64_t range);
  bool SetText(std::wstring& stored, const wchar_t* text, bool title);
  bool SetTextById(std::uint32_t id, bool title);
  template <class Call>
  bool Notify(Call call);

  std::recursive_mutex lock_;
  HANDLE cancel_event_ = nullptr;
  std::vector<ProgressInterface*> listeners_;
  IPmGuiConnector* string_source_ = nullptr;
  std::wstring title_;
  std::wstring description_;
  std::map<std::int32_t, Channel> channels_{{0, Channel{}}, {1, Channel{}}};
  std::atomic<int> cancelled_{0};
  bool muted_ = false;
  std::uint8_t reported_channel_ = 0;
};

}  // namespace plx::mervik
