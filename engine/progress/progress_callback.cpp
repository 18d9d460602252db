#include "engine/progress/progress_callback.h"

#include <algorithm>

#include "base/root/objects/shared_objects.h"
#include "platform/windows.h"

namespace plx::mervik {

namespace {

constexpr DWORD kGlobalShutdownEvent = 0x4007D;

std::uint64_t Join(std::uint32_t low, std::uint32_t high) { return (std::uint64_t{high} << 32) | low; }

}  // namespace

ProgressCallback::ProgressCallback()
    : cancel_event_(root::CreateSharedEvent(nullptr, kGlobalShutdownEvent, TRUE, root::kSharedEventManualReset,
                                            EVENT_ALL_ACCESS)) {}

ProgressCallback::~ProgressCallback() {
  if (cancel_event_) CloseHandle(cancel_event_);
}

bool ProgressCallback::AddListener(ProgressInterface* listener) {
  std::lock_guard guard(lock_);
  if (!listener || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return false;
  listeners_.push_back(listener);
  return true;
}

bool ProgressCallback::RemoveListener(ProgressInterface* listener) {
  std::lock_guard guard(lock_);
  const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
  if (found == listeners_.end()) return false;
  listeners_.erase(found);
  return true;
}

bool ProgressCallback::IsCancelled() {
  if (cancelled_.load() == 0 && cancel_event_ && WaitForSingleObject(cancel_event_, 0) == WAIT_OBJECT_0) {
    cancelled_.store(1);
  }
  return cancelled_.load() != 0;
}

template <class Call>
bool ProgressCallback::Notify(Call call) {
  {
    std::lock_guard guard(lock_);
    if (muted_) return false;
    for (ProgressInterface* listener : listeners_) call(*listener);
  }
  return IsCancelled();
}

bool ProgressCallback::SetText(std::wstring& stored, const wchar_t* text, bool title) {
  {
    std::lock_guard guard(lock_);
    if (muted_) return false;
    stored = text ? text : L"";
    for (ProgressInterface* listener : listeners_) {
      if (title) {
        listener->SetTitle(this, text);
      } else {
        listener->SetDescription(this, text);
      }
    }
  }
  return IsCancelled();
}

bool ProgressCallback::SetTextById(std::uint32_t id, bool title) {
  {
    std::lock_guard guard(lock_);
    if (muted_) return false;
    std::wstring text;
    if (string_source_ && string_source_->GetString(id, text)) {
      return title ? SetTitle(text.c_str()) : SetDescription(text.c_str());
    }
  }
  return IsCancelled();
}

bool ProgressCallback::SetTitleById(std::uint32_t id) { return SetTextById(id, true); }
bool ProgressCallback::SetTitle(const wchar_t* text) { return SetText(title_, text, true); }
bool ProgressCallback::SetDescriptionById(std::uint32_t id) { return SetTextById(id, false); }
bool ProgressCallback::SetDescription(const wchar_t* text) { return SetText(description_, text, false); }

std::uint64_t ProgressCallback::GetPosition0() {
  std::lock_guard guard(lock_);
  return channels_[0].position;
}

std::uint64_t ProgressCallback::GetPosition1() {
  std::lock_guard guard(lock_);
  return channels_[1].position;
}

std::int32_t ProgressCallback::GetPercent0() {
  std::lock_guard guard(lock_);
  return channels_[0].percent;
}

std::int32_t ProgressCallback::GetPercent1() {
  std::lock_guard guard(lock_);
  return channels_[1].percent;
}

std::wstring ProgressCallback::GetTitle() {
  std::lock_guard guard(lock_);
  return title_;
}

std::wstring ProgressCallback::GetDescription() {
  std::lock_guard guard(lock_);
  return description_;
}

bool ProgressCallback::UpdatePosition(int channel, std::uint64_t value, bool add) {
  {
    std::lock_guard guard(lock_);
    if (muted_) return false;
    Channel& record = channels_[channel];
    record.position = std::min(add ? record.position + value : value, record.range);
    const auto percent = static_cast<std::int32_t>(record.position * 100 / record.range);
    if (record.dirty || percent != record.percent) {
      record.dirty = false;
      record.percent = percent;
      if (channel == 0) {
        Channel& sub = channels_[1];
        sub.range = 100;
        sub.position = 0;
        sub.percent = 0;
      }
      const std::int32_t percent1 = channels_[1].percent;
      const std::int32_t percent0 = channels_[0].percent;
      for (ProgressInterface* listener : listeners_) listener->SetProgress(this, percent1, percent0);
    }
  }
  return IsCancelled();
}

bool ProgressCallback::UpdateRange(int channel, std::uint64_t range) {
  {
    std::lock_guard guard(lock_);
    if (muted_) return false;
    Channel& record = channels_[channel];
    if (range != 0 && range != record.range) record = Channel{true, range, 0, 0};
  }
  return IsCancelled();
}

bool ProgressCallback::SetPosition0(std::uint32_t low, std::uint32_t high) {
  return UpdatePosition(0, Join(low, high), false);
}
bool ProgressCallback::SetPosition1(std::uint32_t low, std::uint32_t high) {
  return UpdatePosition(1, Join(low, high), false);
}
bool ProgressCallback::AddPosition0(std::uint32_t low, std::uint32_t high) {
  return UpdatePosition(0, Join(low, high), true);
}
bool ProgressCallback::AddPosition1(std::uint32_t low, std::uint32_t high) {
  return UpdatePosition(1, Join(low, high), true);
}
bool ProgressCallback::SetRange0(std::uint32_t low, std::uint32_t high) { return UpdateRange(0, Join(low, high)); }
bool ProgressCallback::SetRange1(std::uint32_t low, std::uint32_t high) { return UpdateRange(1, Join(low, high)); }

bool ProgressCallback::NotifyFinished(std::int32_t value) {
  return Notify([&](ProgressInterface& listener) { listener.Notify(value); });
}

bool ProgressCallback::ShowProgress(bool show) {
  return Notify([&](ProgressInterface& listener) { listener.ShowProgress(this, show); });
}

bool ProgressCallback::SetIndeterminate(bool indeterminate, std::int32_t value) {
  return Notify([&](ProgressInterface& listener) { listener.SetIndeterminate(this, indeterminate, value); });
}

bool ProgressCallback::EnableCancel(bool enable) {
  return Notify([&](ProgressInterface& listener) { listener.EnableCancel(this, enable); });
}

void ProgressCallback::SetMuted(bool muted) {
  std::lock_guard guard(lock_);
  muted_ = muted;
}

void ProgressCallback::SetStringSource(IPmGuiConnector* source) {
  std::lock_guard guard(lock_);
  string_source_ = source;
}

void ProgressCallback::SetReportedChannel(std::uint8_t channel) {
  std::lock_guard guard(lock_);
  reported_channel_ = channel;
}

std::uint8_t ProgressCallback::GetReportedChannel() {
  std::lock_guard guard(lock_);
  return reported_channel_;
}

std::uint64_t ProgressCallback::GetRange1() {
  std::lock_guard guard(lock_);
  return channels_[1].range;
}

}  // namespace plx::mervik
