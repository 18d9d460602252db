// JSON forms of composite values built from the standard ones: a vector as an array (null reads as empty),
// a tuple as the array of its elements, a pair
// as [first, second], a variant as [index, value] (std::monostate as null), and an enumeration with a table
// (`impl::EnumConversionMaps<E>`) as {"value": number, "name": its name when the table knows it}, read back
// from a number, a name or such an object. A number read as an enumeration must be one of the table's.
//
// Threading: pure functions.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

#include <vector>

#include "framework/serialization/json/json_scalars.h"

namespace plx::serialization {

namespace impl {

// Specialised per enumeration:
//   template <> struct EnumConversionMaps<E> {
//     static constexpr const char* type_name = "enum plx::ns::E";  // the compiler's name, as in messages
//     static constexpr std::pair<E, const char*> table[] = {{E::a, "a"}, ...};
//   };
template <class E>
struct EnumConversionMaps;

template <class E>
concept enum_with_maps = std::is_enum_v<E> && requires {
  EnumConversionMaps<E>::type_name;
  EnumConversionMaps<E>::table;
};

template <class E>
[[noreturn]] void ThrowEnumError(const char* what) {
  throw exceptions::error(std::string("plx::serialization::impl::EnumConversionMaps<") +
                          EnumConversionMaps<E>::type_name + ">::" + what);
}

template <class E>
E EnumFromNumber(const Json::Value& json) {
  if (!json.isInt() && !json.isUInt() && !json.isDouble()) ThrowEnumError<E>("FromNumber: numeric value expected.");
  const int number = json.asInt();
  for (const auto& [value, name] : EnumConversionMaps<E>::table) {
    if (static_cast<long long>(value) == number) return value;
  }
  ThrowEnumError<E>("FromNumber: unknown enum value.");
}

template <class E>
E EnumFromString(const Json::Value& json) {
  if (!json.isString()) ThrowEnumError<E>("FromString: string value expected.");
  const std::string text = json.asString();
  for (const auto& [value, name] : EnumConversionMaps<E>::table) {
    if (text == name) return value;
  }
  ThrowEnumError<E>("FromString: unknown enum name.");
}

}  // namespace impl

template <impl::enum_with_maps E>
void ToJson(Json::Value& out, E value) {
  out = Json::Value(Json::objectValue);
  out["value"] = static_cast<Json::Int>(value);
  for (const auto& [known, name] : impl::EnumConversionMaps<E>::table) {
    if (known == value) {
      out["name"] = name;
      break;
    }
  }
}

template <impl::enum_with_maps E>
void FromJson(const Json::Value& json, E& value) {
  if (json.isNumeric() && !json.isBool()) {
    value = impl::EnumFromNumber<E>(json);
  } else if (json.isString()) {
    value = impl::EnumFromString<E>(json);
  } else if (!json.isObject()) {
    impl::ThrowEnumError<E>("EnumFromJson: Object value expected.");
  } else if (json.isMember("value")) {
    value = impl::EnumFromNumber<E>(json["value"]);
  } else if (json.isMember("name")) {
    value = impl::EnumFromString<E>(json["name"]);
  } else {
    impl::ThrowEnumError<E>("EnumFromJson: Neither 'value' nor 'name' is member of JSON value");
  }
}

// The shapes of a tuple's and a pair's arrays: "plx::serialization::FromJson: Array value expected." for no
// array, "...Array size is not he same as tuple size." (code: the size) for another number of elements, and
// "...Array size should be exactly 2." for a pair of another size.
void CheckTupleArray(const Json::Value& json, std::size_t size);
void CheckPairArray(const Json::Value& json);

template <class T>
void SeqContainerToJson(Json::Value& out, const std::vector<T>& values);
// Null gives an empty vector; anything else but an array fails.
template <class T>
void SeqContainerFromJson(const Json::Value& json, std::vector<T>& values);
template <class T>
void ToJson(Json::Value& out, const std::vector<T>& values);
template <class T>
void FromJson(const Json::Value& json, std::vector<T>& values);
template <class... T>
void ToJson(Json::Value& out, const std::tuple<T...>& value);
template <class... T>
void FromJson(const Json::Value& json, std::tuple<T...>& value);
template <class A, class B>
void ToJson(Json::Value& out, const std::pair<A, B>& value);
template <class A, class B>
void FromJson(const Json::Value& json, std::pair<A, B>& value);
template <class... T>
void ToJson(Json::Value& out, const std::variant<T...>& value);
template <class... T>
void FromJson(const Json::Value& json, std::variant<T...>& value);
inline void ToJson(Json::Value& out, std::monostate) { out = Json::Value(); }
inline void FromJson(const Json::Value& json, std::monostate&) {
  if (!json.isNull()) {
    throw exceptions::error("plx::serialization::FromJson: Trying to deserialize a non-null JSON valuue as std::monostate");
  }
}

template <class T>
void ToJson(Json::Value& out, const std::vector<T>& values) {
  SeqContainerToJson(out, values);
}
template <class T>
void FromJson(const Json::Value& json, std::vector<T>& values) {
  SeqContainerFromJson(json, values);
}

template <class T>
void SeqContainerToJson(Json::Value& out, const std::vector<T>& values) {
  out = Json::Value(Json::arrayValue);
  out.resize(static_cast<Json::ArrayIndex>(values.size()));
  for (Json::ArrayIndex i = 0; i < values.size(); ++i) ToJson(out[i], values[i]);
}

template <class T>
void SeqContainerFromJson(const Json::Value& json, std::vector<T>& values) {
  if (json.isNull()) {
    values.clear();
    return;
  }
  if (!json.isArray()) throw exceptions::error("plx::serialization::SeqContainerFromJson: Array value expected.");
  values.resize(json.size());
  for (Json::ArrayIndex i = 0; i < json.size(); ++i) FromJson(json[i], values[i]);
}

template <class... T>
void ToJson(Json::Value& out, const std::tuple<T...>& value) {
  out = Json::Value(Json::arrayValue);
  out.resize(sizeof...(T));
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (ToJson(out[static_cast<Json::ArrayIndex>(I)], std::get<I>(value)), ...);
  }(std::index_sequence_for<T...>{});
}

template <class... T>
void FromJson(const Json::Value& json, std::tuple<T...>& value) {
  CheckTupleArray(json, sizeof...(T));
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (FromJson(json[static_cast<Json::ArrayIndex>(I)], std::get<I>(value)), ...);
  }(std::index_sequence_for<T...>{});
}

template <class A, class B>
void ToJson(Json::Value& out, const std::pair<A, B>& value) {
  out = Json::Value(Json::arrayValue);
  out.resize(2);
  ToJson(out[0], value.first);
  ToJson(out[1], value.second);
}

template <class A, class B>
void FromJson(const Json::Value& json, std::pair<A, B>& value) {
  CheckPairArray(json);
  FromJson(json[0], value.first);
  FromJson(json[1], value.second);
}

template <class... T>
void ToJson(Json::Value& out, const std::variant<T...>& value) {
  if (value.valueless_by_exception()) {
    throw exceptions::error("plx::serialization::ToJson: Trying to serialize a valueless variant");
  }
  out = Json::Value(Json::arrayValue);
  out.resize(2);
  out[0] = static_cast<Json::UInt>(value.index());
  std::visit([&](const auto& held) { ToJson(out[1], held); }, value);
}

template <class... T>
void FromJson(const Json::Value& json, std::variant<T...>& value) {
  if (!json.isArray()) throw exceptions::error("plx::serialization::FromJson: Parsing std::varaint expect array value");
  if (json.size() != 2) {
    throw exceptions::error("plx::serialization::FromJson: Parsing std::varaint requires array of size 2");
  }
  unsigned int index = 0;
  FromJson(json[0], index);
  if (index >= sizeof...(T)) {
    throw exceptions::error(13, "plx::serialization::FromJson: Variant index out of range when deserializing");
  }
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((I == index ? (FromJson(json[1], value.template emplace<I>()), true) : false) || ...);
  }(std::index_sequence_for<T...>{});
}

}  // namespace plx::serialization
