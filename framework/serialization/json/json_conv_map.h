// The registry behind the JSON conversion module: per type name, the registered pairs of to-JSON and
// from-JSON functions in registration order; the earliest still registered is the one used. A registration
// lasts as long as its cookie. Releasing the cookie takes the item out of the map, then disables it under its
// use lock, which waits for conversions running with it; a conversion that finds it disabled looks again.
//
// Threading: any thread. Lookups take the map lock shared, registration and removal exclusively; the
// functions never run under the map lock. Both locks are re-entrant, so a function may convert nested data.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/registrations/keep_registered.h"
#include "framework/serialization/holders/data_holder.h"
#include "tasks/threading/recursive_shared_mutex.h"

namespace plx::serialization::impl {

using to_json_function = std::function<Json::Value(const std::shared_ptr<const IDataHolder>&)>;
using from_json_function = std::function<std::shared_ptr<IDataHolder>(const Json::Value&)>;

class JsonConvMap : public std::enable_shared_from_this<JsonConvMap> {
 public:
  struct conv_item {
    std::uint32_t id = 0;
    std::shared_ptr<threading::recursive_shared_mutex> use_lock;
    std::shared_ptr<const to_json_function> to_json;
    std::shared_ptr<const from_json_function> from_json;
  };

  static std::shared_ptr<JsonConvMap> make() { return std::shared_ptr<JsonConvMap>(new JsonConvMap()); }

  std::uint32_t Register(const std::string& type_name, const to_json_function& to_json,
                         const from_json_function& from_json);
  // The cookie whose release removes and disables (name, id); std::bad_weak_ptr when the map is not owned
  // by a shared pointer. Nothing happens when the map is gone by then.
  std::shared_ptr<tasklib::keep_registered> CreateRegCookie(const std::string& type_name, std::uint32_t id);
  // The earliest conversion still registered for the name; empty when there is none.
  std::shared_ptr<conv_item> Find(const std::string& type_name);

  // Runs the to-JSON function of the name's conversion; false when the name has none.
  bool ToJson(const std::string& type_name, const std::shared_ptr<const IDataHolder>& holder, Json::Value& out);
  // Runs the from-JSON function of the name's conversion; false when the name has none.
  bool FromJson(const std::string& type_name, const Json::Value& data, std::shared_ptr<IDataHolder>& out);

 private:
  JsonConvMap() = default;
  template <class Function, class Call>
  bool Use(const std::string& type_name, std::shared_ptr<const Function> conv_item::*function, Call call);
  std::shared_ptr<conv_item> Remove(const std::string& type_name, std::uint32_t id);
  void Unregister(const std::string& type_name, std::uint32_t id);

  threading::recursive_shared_mutex lock_;
  std::uint32_t last_id_ = 0;
  std::map<std::string, std::vector<std::shared_ptr<conv_item>>> items_;
};

}  // namespace plx::serialization::impl
