#include "framework/settings/src/property/event_bus_standin.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace plx::event_routing::standin {

namespace {

struct handler_entry {
  std::string path;
  EventHandler handler;
  std::shared_mutex running;  // held shared while the handler runs, exclusively to end the registration
  bool connected = true;
};

struct registry {
  std::mutex lock;
  std::vector<std::shared_ptr<handler_entry>> entries;
};

registry& the_registry() {
  static registry* const instance = new registry;  // outlives every module singleton that broadcasts
  return *instance;
}

}  // namespace

void Broadcast(const std::string& path, const std::any& payload) {
  std::vector<std::shared_ptr<handler_entry>> matching;
  {
    registry& r = the_registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    for (const auto& entry : r.entries) {
      if (entry->path == path) matching.push_back(entry);
    }
  }
  for (const auto& entry : matching) {
    const std::shared_lock<std::shared_mutex> running(entry->running);
    if (entry->connected) entry->handler(payload);
  }
}

std::shared_ptr<tasklib::keep_registered> RegisterEventHandler(const std::string& path, EventHandler handler,
                                                               const std::string& /*description*/) {
  auto entry = std::make_shared<handler_entry>();
  entry->path = path;
  entry->handler = std::move(handler);
  {
    registry& r = the_registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    r.entries.push_back(entry);
  }
  return tasklib::make_reg_cookie([entry] {
    {
      const std::unique_lock<std::shared_mutex> running(entry->running);
      entry->connected = false;
    }
    registry& r = the_registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    std::erase(r.entries, entry);
  });
}

}  // namespace plx::event_routing::standin
