// The small composite values of the transport's own request handlers: tuples of one to three strings, tuples
// of one to three ignored elements, and a bool paired with two ignored elements, under the type names that
// travel with them. Binary: the strings in order (u32 length and bytes), nothing for an ignored element, one
// byte for the bool. JSON: a tuple is an array of exactly its size (an ignored element any value, written as
// null), the pair an array of two: the bool, then the tuple.
// `TypedInput` is how a typed handler takes its input: the registered holder of the type, or "json" data in
// the type's JSON form, bare or inside an envelope of the type.
//
// Threading: plain values and pure functions; the registration runs once per process.
#pragma once

#include <json/json.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/binary/binary_encodings.h"
#include "framework/serialization/holders/data.h"
#include "framework/serialization/json/json_composites.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/json/json_data.h"
#include "framework/serialization/json/json_scalars.h"
#include "routing/client/errors.h"
#include "routing/interfaces.h"

namespace plx::event_routing::rpc {

namespace detail {
#define PLX_STD_STRING "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >"
inline constexpr const char* k_string_tuple_names[] = {
    "class std::tuple<" PLX_STD_STRING " >",
    "class std::tuple<" PLX_STD_STRING "," PLX_STD_STRING " >",
    "class std::tuple<" PLX_STD_STRING "," PLX_STD_STRING "," PLX_STD_STRING " >"};
#undef PLX_STD_STRING
inline constexpr const char* k_ignore_tuple_names[] = {
    "class std::tuple<struct std::_Ignore const >", "class std::tuple<struct std::_Ignore const ,struct std::_Ignore const >",
    "class std::tuple<struct std::_Ignore const ,struct std::_Ignore const ,struct std::_Ignore const >"};
}  // namespace detail

template <std::size_t N>
struct string_tuple {
  static_assert(N >= 1 && N <= 3);
  static constexpr const char* data_type_name = detail::k_string_tuple_names[N - 1];
  std::array<std::string, N> values;
  bool operator==(const string_tuple&) const = default;
};

template <std::size_t N>
struct ignore_tuple {
  static_assert(N >= 1 && N <= 3);
  static constexpr const char* data_type_name = detail::k_ignore_tuple_names[N - 1];
  bool operator==(const ignore_tuple&) const = default;
};

struct registered_flag {
  static constexpr const char* data_type_name =
      "struct std::pair<bool,class std::tuple<struct std::_Ignore const ,struct std::_Ignore const > >";
  bool value = false;
  bool operator==(const registered_flag&) const = default;
};

using serialization::CheckTupleArray;

template <std::size_t N>
void Serialize(serialization::out_stream_ifc& out, const string_tuple<N>& value) {
  for (const std::string& text : value.values) serialization::Serialize(out, text);
}
template <std::size_t N>
void Deserialize(serialization::in_stream_ifc& in, string_tuple<N>& value) {
  for (std::string& text : value.values) serialization::Deserialize(in, text);
}
template <std::size_t N>
void ToJson(Json::Value& out, const string_tuple<N>& value) {
  out = Json::Value(Json::arrayValue);
  for (const std::string& text : value.values) out.append(text);
}
template <std::size_t N>
void FromJson(const Json::Value& json, string_tuple<N>& value) {
  CheckTupleArray(json, N);
  for (Json::ArrayIndex i = 0; i < N; ++i) serialization::FromJson(json[i], value.values[i]);
}

template <std::size_t N>
void Serialize(serialization::out_stream_ifc&, const ignore_tuple<N>&) {}
template <std::size_t N>
void Deserialize(serialization::in_stream_ifc&, ignore_tuple<N>&) {}
template <std::size_t N>
void ToJson(Json::Value& out, const ignore_tuple<N>&) {
  out = Json::Value(Json::arrayValue);
  for (std::size_t i = 0; i < N; ++i) out.append(Json::Value());
}
template <std::size_t N>
void FromJson(const Json::Value& json, ignore_tuple<N>&) {
  CheckTupleArray(json, N);
}

void Serialize(serialization::out_stream_ifc& out, const registered_flag& value);
void Deserialize(serialization::in_stream_ifc& in, registered_flag& value);
void ToJson(Json::Value& out, const registered_flag& value);
void FromJson(const Json::Value& json, registered_flag& value);

// Registers the seven types, binary and JSON, into the process's type registrations, once.
void EnsureCompositeTypesRegistered();

// The input as T, or none when it is neither T's holder nor T's JSON form.
template <class T>
std::optional<T> TypedInput(const const_data_ptr& input) {
  if (!input) return std::nullopt;
  if (auto* typed = serialization::DataAs<serialization::ConcreteData<T>>(*input)) return typed->Value();
  const Json::Value* json = serialization::impl::AccessJsonData(input);
  if (!json) return std::nullopt;
  try {
    const std::shared_ptr<const serialization::IDataHolder> unwrapped =
        serialization::JsonConversion()->DataFromJson(*json, false);
    if (unwrapped) {
      if (auto* typed = serialization::DataAs<serialization::ConcreteData<T>>(*unwrapped)) return typed->Value();
      return std::nullopt;
    }
    T value;
    FromJson(*json, value);
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A new holder of T holding `value`; data_type_not_registered("Request", path, parameters, name) when T is not
// registered.
template <class T>
data_ptr MakeTypedOutput(const std::string& path, const routing_parameters& parameters, T value) {
  data_ptr holder = serialization::BinSerialization()->CreateData(T::data_type_name);
  auto* typed = holder ? serialization::DataAs<serialization::ConcreteData<T>>(*holder) : nullptr;
  if (!typed) throw data_type_not_registered("Request", path, parameters, T::data_type_name);
  typed->SetValue(std::move(value));
  return holder;
}

}  // namespace plx::event_routing::rpc
