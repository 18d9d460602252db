/*
 * Keeps the creators of each type name and delays the end of a registration until the users
 * counted against it are gone or a time limit passes. Register appends an entry with its own
 * counter; GetCreator wraps the front entry in a use_creator, which keeps that counter raised
 * until it is destroyed. Releasing the cookie runs Unregister, which first takes the entry out, so
 * that lookups no longer find it, and then waits on the counter with the map lock free.
 */
#include "framework/serialization/binary/creator_map.h"

#include <exception>
#include <mutex>
#include <new>

#include "base/log/front_end.h"
#include "platform/base/errors.h"
#include "platform/objects/objects.h"

namespace plx::serialization::impl {

namespace {
constexpr const char* k_component = "serializer";
constexpr const char* k_source = "4D61C0B7";
}  // namespace

UsageCounter::UsageCounter() : event_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {
  if (!event_) throw exceptions::error(static_cast<int>(GetLastError()), "CreateEventW");
}

UsageCounter::~UsageCounter() { CloseHandle(event_); }

void UsageCounter::add_user() {
  std::lock_guard guard(lock_);
  ++count_;
}

void UsageCounter::remove_user() {
  std::lock_guard guard(lock_);
  if (--count_ == 0 && waiters_ != 0) SetEvent(event_);
}

std::uint32_t UsageCounter::wait_unused(DWORD milliseconds) {
  {
    // Unused already, as at every orderly exit: no wait (late in process exit a wait may not be possible).
    std::lock_guard guard(lock_);
    if (count_ == 0) return 0;
    // Reset under the lock while users are left: the last one's signal cannot come before it.
    ResetEvent(event_);
    // Counted before the lock is released, so a last user leaving between here and the wait sees a
    // waiter and sets the event.
    ++waiters_;
  }
  WaitForSingleObject(event_, milliseconds);
  std::lock_guard guard(lock_);
  --waiters_;
  // Read again under the lock because the wait may have ended by its limit: nonzero then tells how
  // many users remain.
  return count_;
}

use_creator::use_creator(std::shared_ptr<UsageCounter> counter, std::shared_ptr<const creator_function> creator)
    : counter_(std::move(counter)), creator_(std::move(creator)) {
  counter_->add_user();
}

use_creator::~use_creator() { counter_->remove_user(); }

std::shared_ptr<IData> use_creator::Create(const std::string& type_name) const {
  if (!creator_ || !*creator_) throw std::bad_function_call();
  return (*creator_)(type_name);
}

std::uint32_t DataCreatorMap::Register(const std::string& type_name, const creator_function& creator) {
  threading::exclusive_lock_guard guard(lock_);
  // Ids start at 1 and come from one sequence for all names, so removing by id hits only this
  // registration even when a name is registered twice.
  entry added{++last_id_, std::make_shared<UsageCounter>(), std::make_shared<const creator_function>(creator)};
  creators_[type_name].push_back(std::move(added));
  return last_id_;
}

std::shared_ptr<tasklib::keep_registered> DataCreatorMap::make_keep_creator_registered(const std::string& type_name,
                                                                                       std::uint32_t id,
                                                                                       DWORD wait_limit) {
  // Holds the map weakly: a cookie does not keep it alive, and one released after the map is gone
  // does nothing.
  return tasklib::make_reg_cookie([map = weak_from_this(), type_name, id, wait_limit] {
    if (const std::shared_ptr<DataCreatorMap> owner = map.lock()) owner->Unregister(type_name, id, wait_limit);
  });
}

std::shared_ptr<use_creator> DataCreatorMap::GetCreator(const std::string& type_name) {
  threading::shared_lock_guard guard(lock_);
  const auto it = creators_.find(type_name);
  // Remove leaves an emptied list under its name, so a name that is found can still have no
  // creator.
  if (it == creators_.end() || it->second.empty()) return nullptr;
  // Made under the lock: an unregistration either removed the entry first or finds its count raised.
  return std::make_shared<use_creator>(it->second.front().counter, it->second.front().creator);
}

std::optional<DataCreatorMap::entry> DataCreatorMap::Remove(const std::string& type_name, std::uint32_t id) {
  threading::exclusive_lock_guard guard(lock_);
  const auto it = creators_.find(type_name);
  if (it == creators_.end()) return std::nullopt;
  std::vector<entry>& list = it->second;
  for (auto e = list.begin(); e != list.end(); ++e) {
    if (e->id != id) continue;
    // Moved out before the erase: the caller still needs the counter to wait on, and the entry
    // keeps the creator alive during that wait.
    entry removed = std::move(*e);
    list.erase(e);
    return removed;
  }
  return std::nullopt;
}

void DataCreatorMap::Unregister(const std::string& type_name, std::uint32_t id, DWORD wait_limit) {
  try {
    std::optional<entry> removed = Remove(type_name, id);
    if (!removed) return;
    if (const std::uint32_t left = removed->counter->wait_unused(wait_limit); left != 0) {
      // The creator stays alive with its users; only the wait ends here.
      log::Error(log::LogSite(k_component, k_source, __LINE__),
                 "{} data object(s) of type \"{}\" still alive when the type was unregistered", left, type_name);
    }
  } catch (const std::exception& e) {
    log::Error(log::LogSite(k_component, k_source, __LINE__), e, "Unregistering a data type failed");
  }
}

}  // namespace plx::serialization::impl
