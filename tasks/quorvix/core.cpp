#include "tasks/quorvix/core.h"

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "tasks/quorvix/dependency_order.h"
#include "tasks/quorvix/unload_event.h"

namespace plx::quorvix::detail {

namespace {

[[noreturn]] void refuse_creation() {
  throw std::runtime_error("Instances cannot be created while instances are released");
}

UnloadEvent* unload_event() {
  try {
    return &unload_event_singleton::instance();
  } catch (const std::exception&) {
    return nullptr;  // the exit actions already ran: nothing will release the instances
  }
}

}  // namespace

Core::Core(std::shared_ptr<Factories> factories, std::shared_ptr<Notifications> notifications)
    : factories_(std::move(factories)), notifications_(std::move(notifications)) {
  if (!factories_) throw std::invalid_argument("Factories instance cannot be null");
  if (!notifications_) throw std::invalid_argument("Notifications instance cannot be null");
  if (UnloadEvent* event = unload_event()) {
    const bool set = event->SetListener([this] {
      notifications_->Notify(event_module_unload);
      ReleaseInstances(false);
    });
    if (!set) throw std::runtime_error("UnloadEvent listener is already registered. Please unregister first.");
  }
}

Core::~Core() {
  if (unload_event_singleton::is_created()) unload_event_singleton::instance().ClearListener();
}

std::shared_ptr<void> Core::FindLocked(type_id type) const {
  for (kind k : {mocks, ordinary, kept, late}) {
    auto found = store_[k].find(type);
    if (found != store_[k].end() && found->second.instance) return found->second.instance;
  }
  return nullptr;
}

bool Core::HasInstance(type_id type) {
  std::unique_lock<std::shared_mutex> guard(lock_);
  return FindLocked(type) != nullptr;
}

std::shared_ptr<void> Core::GetInstance(type_id type) {
  std::optional<PrimeFactory<void>> factory;
  {
    std::shared_lock<std::shared_mutex> guard(lock_);
    if (std::shared_ptr<void> found = FindLocked(type)) return found;
    if (releasing_) refuse_creation();
    factory.emplace(factories_->Find(type));
  }
  std::shared_ptr<void> created;
  try {
    created = factory->create();
  } catch (...) {
    std::shared_lock<std::shared_mutex> guard(lock_);
    if (std::shared_ptr<void> found = FindLocked(type)) return found;
    throw;
  }
  if (factory->flags & not_kept) return created;

  std::shared_ptr<void> stored;
  {
    std::unique_lock<std::shared_mutex> guard(lock_);
    stored = FindLocked(type);
    if (!stored && !releasing_) {
      const kind k = (factory->flags & late_unload) ? late : (factory->flags & keep_until_unload_all) ? kept : ordinary;
      store_[k].insert_or_assign(type, Prime<void>(type, created, factory->dependencies, factory->flags));
      return created;
    }
  }
  // Another thread stored one first, or a release began: ours goes, outside the lock.
  created.reset();
  if (!stored) refuse_creation();
  return stored;
}

void Core::SetMock(type_id type, std::shared_ptr<void> object) {
  std::shared_ptr<void> previous;
  {
    std::unique_lock<std::shared_mutex> guard(lock_);
    auto found = store_[mocks].find(type);
    if (found != store_[mocks].end()) previous = std::move(found->second.instance);
    store_[mocks].insert_or_assign(type, Prime<void>(type, std::move(object), {}, registered_flag));
  }
}

void Core::SetMock(type_id type, void* object) {
  SetMock(type, std::shared_ptr<void>(object, [](void*) {}));
}

void Core::ClearMocks() {
  instance_map cleared;
  std::unique_lock<std::shared_mutex> guard(lock_);
  cleared.swap(store_[mocks]);
  guard.unlock();
}

void Core::CreateInstanceNow(type_id type) { GetInstance(type); }

void Core::UnloadAll() {
  notifications_->Notify(event_full_unload);
  ReleaseInstances(true);
  std::array<instance_map, 4> cleared;
  {
    std::unique_lock<std::shared_mutex> guard(lock_);
    for (kind k : {ordinary, late, kept, mocks}) cleared[k].swap(store_[k]);
  }
  factories_->ClearRegistered();
}

void Core::ReleaseInstances(bool full) {
  {
    std::unique_lock<std::shared_mutex> guard(lock_);
    ++releasing_;
  }
  struct end_release {
    Core& core;
    ~end_release() {
      std::unique_lock<std::shared_mutex> guard(core.lock_);
      --core.releasing_;
    }
  } at_end{*this};

  ReleaseOrdered(mocks);
  ReleaseOrdered(ordinary);
  ReleaseUnordered(late);
  if (full) ReleaseOrdered(kept);

  std::shared_lock<std::shared_mutex> guard(lock_);
  for (kind k : {mocks, ordinary, late, kept}) {
    if (k == kept && !full) continue;
    for (const auto& [type, prime] : store_[k]) {
      if (prime.instance) {
        throw exceptions::fatal(
            "After the instances were freed there are still instance available in the lists. Possibly the "
            "instance unload order is not correctly define");
      }
    }
  }
}

// Entries without a list first, then the others in post-order (a type after every type it lists, only types
// of this map followed). A cycle releases nothing; the check after the release reports it.
void Core::ReleaseOrdered(kind k) {
  std::vector<type_id> order;
  {
    std::shared_lock<std::shared_mutex> guard(lock_);
    const instance_map& map = store_[k];
    if (map.empty()) return;
    std::vector<type_id> roots;
    for (const auto& [type, prime] : map) roots.push_back(type);
    const std::optional<std::vector<type_id>> post_order =
        dependency_order(roots, [&map](type_id t) -> const dependency_list* {
          auto found = map.find(t);
          return found == map.end() ? nullptr : &found->second.dependencies;
        });
    if (!post_order) return;
    for (type_id t : roots) {
      if (map.at(t).dependencies.empty()) order.push_back(t);
    }
    for (type_id t : *post_order) {
      if (!map.at(t).dependencies.empty()) order.push_back(t);
    }
  }
  for (type_id t : order) ReleaseOne(k, t);
}

void Core::ReleaseUnordered(kind k) {
  std::vector<type_id> order;
  {
    std::shared_lock<std::shared_mutex> guard(lock_);
    for (const auto& [type, prime] : store_[k]) order.push_back(type);
  }
  for (type_id t : order) ReleaseOne(k, t);
}

// The entry stays with an empty instance; the instance goes with no lock held, so its destructor may look
// up the others.
void Core::ReleaseOne(kind k, type_id type) {
  std::shared_ptr<void> instance;
  {
    std::unique_lock<std::shared_mutex> guard(lock_);
    auto found = store_[k].find(type);
    if (found != store_[k].end()) instance = std::move(found->second.instance);
  }
  instance.reset();
}

}  // namespace plx::quorvix::detail
