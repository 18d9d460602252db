#include "settings/accessors/accessor_base.h"

#include "framework/exceptions/exceptions.h"

namespace plx::settings_accessor {

void AccessorBase::SetChangeCallback(ChangeCallback callback) {
  const std::lock_guard<std::mutex> guard(callback_lock_);
  callback_ = std::move(callback);
}

bool AccessorBase::HasCallback() const {
  const std::lock_guard<std::mutex> guard(callback_lock_);
  return static_cast<bool>(callback_);
}

ChangeCallback AccessorBase::Callback() const {
  const std::lock_guard<std::mutex> guard(callback_lock_);
  return callback_;
}

void AccessorBase::Deliver(const std::vector<Change::Record>& records) const {
  if (records.empty()) return;
  const ChangeCallback callback = Callback();
  if (!callback) return;
  for (const Change::Record& record : records) {
    try {
      callback(record.type, record.section, record.key, record.value);
    } catch (const exceptions::error&) {
    }
  }
}

void AccessorBase::Deliver(ChangeType type, std::wstring_view section, std::wstring_view key,
                           const settings_lite::Value& value) const {
  const ChangeCallback callback = Callback();
  if (!callback) return;
  try {
    callback(type, section, key, value);
  } catch (const exceptions::error&) {
  }
}

}  // namespace plx::settings_accessor
