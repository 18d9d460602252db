#include "framework/serialization/json/json_scalars.h"
#include "framework/serialization/json/json_values.h"

#include <limits>
#include <string_view>

#include "framework/serialization/json/utf8_validation.h"
#include "platform/base/wide.h"

namespace plx::serialization {

namespace {

void require_numeric(const Json::Value& json) {
  const Json::ValueType type = json.type();
  if (type != Json::intValue && type != Json::uintValue && type != Json::realValue) {
    throw exceptions::error("plx::serialization::FromJson: Numeric value expected.");
  }
}

[[noreturn]] void overflow() { throw exceptions::error("plx::serialization::FromJson: Numeric value overflow."); }

template <class T>
void read_signed(const Json::Value& json, T& value) {
  require_numeric(json);
  const std::int64_t number = json.asInt64();
  if constexpr (sizeof(T) < sizeof(std::int64_t)) {
    if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max()) overflow();
  }
  value = static_cast<T>(number);
}

template <class T>
void read_unsigned(const Json::Value& json, T& value) {
  require_numeric(json);
  const std::uint64_t number = json.asUInt64();
  if constexpr (sizeof(T) < sizeof(std::uint64_t)) {
    if (number > std::numeric_limits<T>::max()) overflow();
  }
  value = static_cast<T>(number);
}

const std::string& require_string(const Json::Value& json, std::string& storage) {
  if (!json.isString()) throw exceptions::error("plx::serialization::FromJson: String value expected.");
  storage = json.asString();
  return storage;
}

}  // namespace

void ToJson(Json::Value& out, bool value) { out = value; }
void ToJson(Json::Value& out, char value) { out = static_cast<Json::Int>(value); }
void ToJson(Json::Value& out, signed char value) { out = static_cast<Json::Int>(value); }
void ToJson(Json::Value& out, short value) { out = static_cast<Json::Int>(value); }
void ToJson(Json::Value& out, int value) { out = static_cast<Json::Int>(value); }
void ToJson(Json::Value& out, std::int64_t value) { out = static_cast<Json::Int64>(value); }
void ToJson(Json::Value& out, unsigned char value) { out = static_cast<Json::UInt>(value); }
void ToJson(Json::Value& out, unsigned short value) { out = static_cast<Json::UInt>(value); }
void ToJson(Json::Value& out, unsigned int value) { out = static_cast<Json::UInt>(value); }
void ToJson(Json::Value& out, std::uint64_t value) { out = static_cast<Json::UInt64>(value); }
void ToJson(Json::Value& out, float value) { out = static_cast<double>(value); }
void ToJson(Json::Value& out, double value) { out = value; }
void ToJson(Json::Value& out, long double value) { out = static_cast<double>(value); }
void ToJson(Json::Value& out, const std::string& value) { out = value; }
void ToJson(Json::Value& out, const std::wstring& value) { out = platform::to_utf8(value); }
void ToJson(Json::Value& out, const Json::Value& value) { out = value; }

void FromJson(const Json::Value& json, bool& value) {
  if (!json.isBool()) throw exceptions::error("plx::serialization::FromJson: Boolean value expected.");
  value = json.asBool();
}
void FromJson(const Json::Value& json, char& value) { read_signed(json, value); }
void FromJson(const Json::Value& json, signed char& value) { read_signed(json, value); }
void FromJson(const Json::Value& json, short& value) { read_signed(json, value); }
void FromJson(const Json::Value& json, int& value) { read_signed(json, value); }
void FromJson(const Json::Value& json, std::int64_t& value) { read_signed(json, value); }
void FromJson(const Json::Value& json, unsigned char& value) { read_unsigned(json, value); }
void FromJson(const Json::Value& json, unsigned short& value) { read_unsigned(json, value); }
void FromJson(const Json::Value& json, unsigned int& value) { read_unsigned(json, value); }
void FromJson(const Json::Value& json, std::uint64_t& value) { read_unsigned(json, value); }
void FromJson(const Json::Value& json, float& value) {
  require_numeric(json);
  value = json.asFloat();
}
void FromJson(const Json::Value& json, double& value) {
  require_numeric(json);
  value = json.asDouble();
}
void FromJson(const Json::Value& json, long double& value) {
  require_numeric(json);
  value = json.asDouble();
}
void FromJson(const Json::Value& json, std::string& value) {
  std::string text;
  value = require_string(json, text);
}
void FromJson(const Json::Value& json, std::wstring& value) {
  std::string text;
  require_string(json, text);
  // A lone surrogate escape or foreign bytes would otherwise turn into replacement characters unnoticed.
  if (detail::first_invalid_utf8(text) != std::string_view::npos) {
    throw exceptions::error("plx::serialization::FromJson: Invalid UTF-8 string.");
  }
  value = platform::from_utf8(text);
}
void FromJson(const Json::Value& json, Json::Value& value) { value = json; }

namespace impl {

const Json::Value& JsonMember(const Json::Value& json, const char* name) {
  static const Json::Value null_value;
  if (!json.isObject()) return null_value;
  const Json::Value* member = json.find(name, name + std::char_traits<char>::length(name));
  return member ? *member : null_value;
}

}  // namespace impl

}  // namespace plx::serialization
