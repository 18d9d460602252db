// The filter that stands between a change signal and one subscriber: the subscription's pattern, its
// handler and the gate that ties handler calls to the release of the subscription. A change reaches the
// handler while the subscription is open and its pattern matches the changed path.
//
// Threading: many threads may call one filter at once. Close() waits until no call runs on another thread
// and none starts afterwards; called from inside the filter's own handler it does not wait for that call
// (which would never end), so a handler may release its own subscription.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "framework/settings/src/property/settings.h"

namespace plx::settings {

class change_call_gate {
 public:
  // False once closed; otherwise the call counts as running until Leave().
  bool Enter();
  void Leave();
  void Close();

 private:
  std::size_t running_here() const;

  std::mutex lock_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
  bool closed_ = false;
};

class ValueChangeFilter {
 public:
  ValueChangeFilter(const PropertyPath& pattern, ValueChangeHandler handler);
  // Calls the handler with the path and value when open and matching; an empty handler raises
  // std::bad_function_call. The handler's exceptions reach the caller.
  void operator()(const PropertyPath& path, const settings_lite::Value& value);
  void Close() { gate_.Close(); }

 private:
  change_call_gate gate_;
  PropertyPath pattern_;
  ValueChangeHandler handler_;
};

class TextChangeFilter {
 public:
  TextChangeFilter(const PropertyPath& pattern, TextChangeHandler handler);
  // As the value filter, the path arriving as its text.
  void operator()(const std::wstring& text);
  void Close() { gate_.Close(); }

 private:
  change_call_gate gate_;
  PropertyPath pattern_;
  TextChangeHandler handler_;
};

}  // namespace plx::settings
