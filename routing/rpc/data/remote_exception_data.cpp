#include "routing/rpc/data/remote_exception_data.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "framework/serialization/holders/data.h"
#include "framework/serialization/json/json_values.h"
#include "framework/serialization/register_type.h"
#include "platform/base/wide.h"

namespace plx::event_routing {

namespace {

[[noreturn]] void too_deep() {
  throw exceptions::error(exceptions::error_formatted,
                          "plx::event_routing::remote_exception_data: More than {} nested exception levels.",
                          k_max_exception_levels);
}

// The dynamic type as "class <qualified name>".
std::string dynamic_type_name(const std::exception& e) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : typeid(e).name();
  std::free(demangled);
  return "class " + name;
}

void fill(remote_exception_data& level, const std::exception& e, int depth) {
  level.exceptionType = dynamic_type_name(e);
  level.message = e.what();
  const auto* ours = dynamic_cast<const exceptions::detail::base*>(&e);
  level.code = ours ? ours->code() : 0;
  const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
  if (!nested || !nested->nested_ptr() || depth + 1 >= k_max_exception_levels) return;
  try {
    std::rethrow_exception(nested->nested_ptr());
  } catch (const std::exception& inner) {
    level.nestedException = std::make_unique<remote_exception_data>();
    fill(*level.nestedException, inner, depth + 1);
  } catch (...) {
  }
}

void read_level(const Json::Value& json, remote_exception_data& level, int depth);

// The nested member read with the depth of its level, with the member error text of the framework.
void read_nested(const Json::Value& json, remote_exception_data& level, int depth) {
  const Json::Value& member = serialization::impl::JsonMember(json, "nestedException");
  level.nestedException.reset();
  if (member.isNull()) return;
  if (depth + 1 >= k_max_exception_levels) too_deep();
  try {
    auto inner = std::make_unique<remote_exception_data>();
    read_level(member, *inner, depth + 1);
    level.nestedException = std::move(inner);
  } catch (const std::exception& e) {
    throw exceptions::error(exceptions::error_formatted,
                            "plx::serialization::impl::FromJsonMember: Error parsing '{}' member: {}",
                            "nestedException", e.what());
  }
}

void required_string(const Json::Value& json, const char* name, std::string& value) {
  if (!json.isObject() || !json.isMember(name)) {
    throw exceptions::error(exceptions::error_formatted,
                            "plx::serialization::impl::FromJsonMember: Error parsing '{}' member: missing", name);
  }
  serialization::impl::FromJsonMember(value, json, std::string(), name);
}

void read_level(const Json::Value& json, remote_exception_data& level, int depth) {
  required_string(json, "exceptionType", level.exceptionType);
  required_string(json, "message", level.message);
  std::uint32_t code = 0xFFFFFFFF;
  serialization::impl::FromJsonMember(code, json, 0xFFFFFFFFu, "code");
  level.code = static_cast<std::int32_t>(code);
  read_nested(json, level, depth);
}

}  // namespace

remote_exception_data::remote_exception_data(const remote_exception_data& other) { *this = other; }

remote_exception_data& remote_exception_data::operator=(const remote_exception_data& other) {
  if (this == &other) return *this;
  // Level by level, without recursion.
  remote_exception_data* to = this;
  for (const remote_exception_data* from = &other; from; from = from->nestedException.get()) {
    to->exceptionType = from->exceptionType;
    to->message = from->message;
    to->code = from->code;
    if (from->nestedException) {
      auto next = std::make_unique<remote_exception_data>();
      remote_exception_data* raw = next.get();
      to->nestedException = std::move(next);
      to = raw;
    } else {
      to->nestedException.reset();
    }
  }
  return *this;
}

remote_exception_data::~remote_exception_data() {
  // Unlinks the chain first, so that a long one is not destroyed recursively.
  std::unique_ptr<remote_exception_data> next = std::move(nestedException);
  while (next) next = std::move(next->nestedException);
}

bool remote_exception_data::operator==(const remote_exception_data& other) const {
  const remote_exception_data* a = this;
  const remote_exception_data* b = &other;
  for (; a && b; a = a->nestedException.get(), b = b->nestedException.get()) {
    if (a->exceptionType != b->exceptionType || a->message != b->message || a->code != b->code) return false;
  }
  return !a && !b;
}

remote_exception_data remote_exception_data::From(const std::exception& e) {
  remote_exception_data data;
  fill(data, e, 0);
  return data;
}

remote_exception_data remote_exception_data::From(const std::exception_ptr& e) {
  remote_exception_data data;
  if (!e) return data;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& caught) {
    fill(data, caught, 0);
  } catch (...) {
  }
  return data;
}

void Serialize(serialization::out_stream_ifc& out, const remote_exception_data& value) {
  for (const remote_exception_data* level = &value; level; level = level->nestedException.get()) {
    serialization::Serialize(out, level->exceptionType);
    serialization::Serialize(out, level->message);
    serialization::Serialize(out, level->code);
    serialization::Serialize(out, static_cast<std::uint8_t>(level->nestedException ? 1 : 0));
  }
}

void Deserialize(serialization::in_stream_ifc& in, remote_exception_data& value) {
  remote_exception_data* level = &value;
  for (int depth = 0;; ++depth) {
    serialization::Deserialize(in, level->exceptionType);
    serialization::Deserialize(in, level->message);
    serialization::Deserialize(in, level->code);
    std::uint8_t more = 0;
    serialization::Deserialize(in, more);
    if (!more) {
      level->nestedException.reset();
      return;
    }
    if (depth + 1 >= k_max_exception_levels) too_deep();
    level->nestedException = std::make_unique<remote_exception_data>();
    level = level->nestedException.get();
  }
}

void ToJson(Json::Value& out, const remote_exception_data& value) {
  out = Json::Value(Json::objectValue);
  Json::Value* level_out = &out;
  for (const remote_exception_data* level = &value; level; level = level->nestedException.get()) {
    (*level_out)["exceptionType"] = level->exceptionType;
    (*level_out)["message"] = level->message;
    (*level_out)["code"] = static_cast<Json::UInt>(static_cast<std::uint32_t>(level->code));
    Json::Value& nested = (*level_out)["nestedException"];
    if (level->nestedException) {
      nested = Json::Value(Json::objectValue);
      level_out = &nested;
    }
  }
}

void FromJson(const Json::Value& json, remote_exception_data& value) { read_level(json, value, 0); }

void RegisterRemoteExceptionData(tasklib::registrations& list) {
  serialization::serialization_traits_impl::register_type<remote_exception_data>(list,
                                                                                  *serialization::BinSerialization());
}

remote_exception_data* CreateErrorData(std::shared_ptr<serialization::IDataHolder>& holder) {
  return serialization::impl::StandardCreator<remote_exception_data>(holder);
}

remote_exception::remote_exception(std::string kind, std::wstring local_endpoint, std::wstring remote_endpoint,
                                   std::string path, remote_exception_data data)
    : exceptions::error(data.code, data.message.c_str()),
      kind_(std::move(kind)),
      local_endpoint_(std::move(local_endpoint)),
      remote_endpoint_(std::move(remote_endpoint)),
      path_(std::move(path)),
      data_(std::move(data)) {}

send_timed_out::send_timed_out(const std::string& kind, std::string path, std::wstring endpoint)
    : exceptions::error(1460, (kind + " " + path + " sent to '" + platform::to_utf8(endpoint) + "' timed out.").c_str()),
      path_(std::move(path)),
      endpoint_(std::move(endpoint)) {}

}  // namespace plx::event_routing
