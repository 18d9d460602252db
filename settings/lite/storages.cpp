#include "settings/lite/storages.h"

#include <mutex>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/native.h"

namespace plx::settings_lite {

namespace {

log::LogSite site(int line) { return log::LogSite("settings_lt", "7A1C0B25", line); }

}  // namespace

// The main lock, shared or exclusive, skipped while the process is shutting its libraries down.
class Storages::main_guard {
 public:
  main_guard(std::shared_mutex& lock, bool exclusive) : lock_(RtlDllShutdownInProgress() ? nullptr : &lock),
                                                        exclusive_(exclusive) {
    if (!lock_) return;
    if (exclusive_) {
      lock_->lock();
    } else {
      lock_->lock_shared();
    }
  }
  ~main_guard() { release(); }
  void release() {
    if (!lock_) return;
    if (exclusive_) {
      lock_->unlock();
    } else {
      lock_->unlock_shared();
    }
    lock_ = nullptr;
  }
  main_guard(const main_guard&) = delete;
  main_guard& operator=(const main_guard&) = delete;

 private:
  std::shared_mutex* lock_;
  bool exclusive_;
};

void Storages::AddLocationStorage(std::wstring_view scheme, std::wstring_view location,
                                  std::shared_ptr<settings_accessor::AccessorBase> accessor) {
  {
    const main_guard main(main_lock_, true);
    const std::unique_lock<std::shared_mutex> guard(location_lock_);
    locations_[std::wstring(scheme)][std::wstring(location)] = accessor;
  }
  setupAccessor(accessor, scheme, location);
  log::Debug(site(__LINE__), L"added location storage for scheme {} and location {}", std::wstring(scheme),
             std::wstring(location));
}

void Storages::RemoveLocationStorage(std::wstring_view scheme, std::wstring_view location) {
  std::shared_ptr<settings_accessor::AccessorBase> removed;
  {
    const main_guard main(main_lock_, true);
    const std::unique_lock<std::shared_mutex> guard(location_lock_);
    const auto inner = locations_.find(scheme);
    if (inner != locations_.end()) {
      const auto found = inner->second.find(location);
      if (found != inner->second.end()) {
        removed = std::move(found->second);
        inner->second.erase(found);
      }
    }
  }
  log::Debug(site(__LINE__), L"removed location storage for scheme {} and location {}", std::wstring(scheme),
             std::wstring(location));
  removed.reset();  // destroyed outside the locks
}

std::shared_ptr<settings_accessor::AccessorBase> Storages::find(const accessor_map& map, std::shared_mutex& lock,
                                                               std::wstring_view scheme, std::wstring_view location) {
  const std::shared_lock<std::shared_mutex> guard(lock);
  const auto inner = map.find(scheme);
  if (inner == map.end()) return nullptr;
  const auto found = inner->second.find(location);
  return found == inner->second.end() ? nullptr : found->second;
}

std::shared_ptr<settings_accessor::AccessorBase> Storages::GetStorage(std::wstring_view scheme,
                                                                     std::wstring_view location) {
  {
    const main_guard main(main_lock_, false);
    if (auto found = find(locations_, location_lock_, scheme, location)) return found;
    if (auto found = find(generic_, generic_lock_, scheme, location)) return found;
  }
  const main_guard main(main_lock_, true);
  if (auto found = find(locations_, location_lock_, scheme, location)) return found;
  if (auto found = find(generic_, generic_lock_, scheme, location)) return found;
  AccessorCreator creator;
  {
    const std::shared_lock<std::shared_mutex> guard(creators_lock_);
    const auto found = creators_.find(scheme);
    if (found != creators_.end()) creator = found->second;
  }
  if (!creator) {
    throw exceptions::error(exceptions::error_formatted, L"no accessor for scheme {}", std::wstring(scheme));
  }
  std::shared_ptr<settings_accessor::AccessorBase> made = creator(location);
  if (!made) return nullptr;  // nothing stored: the next request asks the creator again
  {
    const std::unique_lock<std::shared_mutex> guard(generic_lock_);
    generic_[std::wstring(scheme)][std::wstring(location)] = made;
  }
  setupAccessor(made, scheme, location);
  log::Debug(site(__LINE__), L"added generic storage for scheme {} and location {}", std::wstring(scheme),
             std::wstring(location));
  return made;
}

void Storages::SetGenericAccessor(std::wstring_view scheme, AccessorCreator creator) {
  name_map<std::shared_ptr<settings_accessor::AccessorBase>> dropped;
  bool had = false;
  {
    const std::unique_lock<std::shared_mutex> guard(generic_lock_);
    const auto found = generic_.find(scheme);
    if (found != generic_.end()) {
      dropped = std::move(found->second);
      generic_.erase(found);
      had = true;
    }
  }
  if (had) {
    log::Debug(site(__LINE__), L"storages for scheme {} deleted", std::wstring(scheme));
    dropped.clear();
  }
  {
    const std::unique_lock<std::shared_mutex> guard(creators_lock_);
    creators_[std::wstring(scheme)] = std::move(creator);
  }
  log::Debug(site(__LINE__), L"generic accessor for scheme {} set", std::wstring(scheme));
}

void Storages::ClearStoreFlag(store_flag which) {
  (which == monitoring_flag ? monitoring_ : notifications_).store(false);
}

void Storages::ApplyStoreFlags(store_flag which) {
  const main_guard main(main_lock_, false);
  for (auto* map : {&locations_, &generic_}) {
    std::shared_mutex& lock = map == &locations_ ? location_lock_ : generic_lock_;
    const std::shared_lock<std::shared_mutex> guard(lock);
    for (const auto& [scheme, inner] : *map) {
      for (const auto& [location, accessor] : inner) {
        if (which == monitoring_flag) {
          accessor->DisableMonitoring();
        } else {
          accessor->DisableNotifications();
        }
      }
    }
  }
}

void Storages::setupAccessor(const std::shared_ptr<settings_accessor::AccessorBase>& accessor,
                             std::wstring_view scheme, std::wstring_view location) {
  if (!monitoring_.load()) accessor->DisableMonitoring();
  if (!notifications_.load()) accessor->DisableNotifications();
  accessor->SetChangeCallback([this, scheme = std::wstring(scheme), location = std::wstring(location)](
                                  settings_accessor::ChangeType type, std::wstring_view section,
                                  std::wstring_view key, const Value& value) {
    if (!change_) return;
    change_(type, PropertyPath(scheme, location, section, key), value);
  });
}

}  // namespace plx::settings_lite
