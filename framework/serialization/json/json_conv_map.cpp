/*
 * Conversions go through Use, which picks an item with Find under the map lock, lets that lock go,
 * then calls the function under the item's own use lock. Unregister mirrors this: Remove takes the
 * item out under the map lock, and only afterwards is it emptied under its use lock. That order
 * lets Use retry without meeting the same item again.
 */
#include "framework/serialization/json/json_conv_map.h"

#include <exception>

#include "tasks/runnable/runnable.h"

namespace plx::serialization::impl {

std::uint32_t JsonConvMap::Register(const std::string& type_name, const to_json_function& to_json,
                                    const from_json_function& from_json) {
  threading::exclusive_lock_guard guard(lock_);
  auto item = std::make_shared<conv_item>();
  // One counter serves every name and the first id is 1, so registrations under the same name stay
  // distinct.
  item->id = ++last_id_;
  item->use_lock = std::make_shared<threading::recursive_shared_mutex>();
  item->to_json = std::make_shared<const to_json_function>(to_json);
  item->from_json = std::make_shared<const from_json_function>(from_json);
  items_[type_name].push_back(std::move(item));
  return last_id_;
}

std::shared_ptr<tasklib::keep_registered> JsonConvMap::CreateRegCookie(const std::string& type_name,
                                                                       std::uint32_t id) {
  // A weak reference, so an outstanding cookie does not keep the map alive.
  const std::weak_ptr<JsonConvMap> map = shared_from_this();
  return tasklib::make_reg_cookie([map, type_name, id] {
    try {
      if (const std::shared_ptr<JsonConvMap> owner = map.lock()) owner->Unregister(type_name, id);
    } catch (const std::exception& e) {
      tasklib::detail::log_exception(e);
    }
  });
}

std::shared_ptr<JsonConvMap::conv_item> JsonConvMap::Find(const std::string& type_name) {
  threading::shared_lock_guard guard(lock_);
  const auto it = items_.find(type_name);
  // Remove leaves an emptied list under its name, so front() needs this check.
  if (it == items_.end() || it->second.empty()) return nullptr;
  return it->second.front();
}

// Runs one direction's function of the name's conversion under its use lock; an item found disabled by an
// unregistration under way is dropped and the name looked up again.
template <class Function, class Call>
bool JsonConvMap::Use(const std::string& type_name, std::shared_ptr<const Function> conv_item::*function, Call call) {
  for (;;) {
    const std::shared_ptr<conv_item> item = Find(type_name);
    if (!item) return false;
    // Declared after item, so it unlocks before the reference that keeps the mutex alive is
    // dropped.
    threading::shared_lock_guard use(*item->use_lock);
    if (const auto& f = (*item).*function) {
      call(*f);
      return true;
    }
  }
}

bool JsonConvMap::ToJson(const std::string& type_name, const std::shared_ptr<const IDataHolder>& holder,
                         Json::Value& out) {
  return Use(type_name, &conv_item::to_json, [&](const to_json_function& f) { out = f(holder); });
}

bool JsonConvMap::FromJson(const std::string& type_name, const Json::Value& data, std::shared_ptr<IDataHolder>& out) {
  return Use(type_name, &conv_item::from_json, [&](const from_json_function& f) { out = f(data); });
}

std::shared_ptr<JsonConvMap::conv_item> JsonConvMap::Remove(const std::string& type_name, std::uint32_t id) {
  threading::exclusive_lock_guard guard(lock_);
  const auto it = items_.find(type_name);
  if (it == items_.end()) return nullptr;
  auto& list = it->second;
  for (auto item = list.begin(); item != list.end(); ++item) {
    if ((*item)->id != id) continue;
    std::shared_ptr<conv_item> removed = std::move(*item);
    // Erasing keeps the order: with ids 1 and 3 under a name, removing 1 makes Find return 3.
    list.erase(item);
    return removed;
  }
  return nullptr;
}

void JsonConvMap::Unregister(const std::string& type_name, std::uint32_t id) {
  const std::shared_ptr<conv_item> removed = Remove(type_name, id);
  if (!removed) return;
  // Remove has already released the map lock; waiting here with it held would deadlock with a
  // running conversion that looks up a nested type.
  threading::exclusive_lock_guard use(*removed->use_lock);
  removed->to_json.reset();
  removed->from_json.reset();
}

}  // namespace plx::serialization::impl
