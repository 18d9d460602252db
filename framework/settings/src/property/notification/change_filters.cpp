#include "framework/settings/src/property/notification/change_filters.h"

#include <algorithm>
#include <utility>

namespace plx::settings {

namespace {

// The gates whose calls run on this thread, once per call (a handler may be re-entered).
thread_local std::vector<const change_call_gate*> t_running;

// Counts the call as running from construction to destruction, also when the handler throws.
class running_call {
 public:
  explicit running_call(change_call_gate& gate) : gate_(gate), entered_(gate.Enter()) {}
  ~running_call() {
    if (entered_) gate_.Leave();
  }
  running_call(const running_call&) = delete;
  running_call& operator=(const running_call&) = delete;
  explicit operator bool() const { return entered_; }

 private:
  change_call_gate& gate_;
  bool entered_;
};

}  // namespace

bool change_call_gate::Enter() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return false;
  ++running_;
  t_running.push_back(this);
  return true;
}

void change_call_gate::Leave() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    --running_;
    t_running.erase(std::find(t_running.begin(), t_running.end(), this));
  }
  idle_.notify_all();
}

std::size_t change_call_gate::running_here() const {
  return static_cast<std::size_t>(std::count(t_running.begin(), t_running.end(), this));
}

void change_call_gate::Close() {
  std::unique_lock<std::mutex> guard(lock_);
  closed_ = true;
  const std::size_t own = running_here();
  idle_.wait(guard, [&] { return running_ == own; });
}

ValueChangeFilter::ValueChangeFilter(const PropertyPath& pattern, ValueChangeHandler handler)
    : pattern_(pattern.Text()), handler_(std::move(handler)) {}

void ValueChangeFilter::operator()(const PropertyPath& path, const settings_lite::Value& value) {
  const running_call call(gate_);
  if (call && pattern_.Matches(path)) handler_(path, value);
}

TextChangeFilter::TextChangeFilter(const PropertyPath& pattern, TextChangeHandler handler)
    : pattern_(pattern.Text()), handler_(std::move(handler)) {}

void TextChangeFilter::operator()(const std::wstring& text) {
  const running_call call(gate_);
  if (call && pattern_.Matches(PropertyPath(text))) handler_(std::wstring(text));
}

}  // namespace plx::settings
