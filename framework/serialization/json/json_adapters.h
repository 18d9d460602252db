// The bridge between value types and the JSON conversion module: the to-JSON and from-JSON functions of a
// value type made from its accessor and creator, the standard accessor and creator of the registered value
// types, the registration of a type's conversion, and ToJsonValue, which hands JSON handlers their payload.
//
// Threading: any thread; the functions made here follow the holders' rules.
#pragma once

#include <json/json.h>

#include <concepts>
#include <memory>
#include <string>

#include "framework/registrations/registrations.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/json/json_data.h"
#include "framework/serialization/json/json_values.h"

namespace plx::serialization {

// A value type with a JSON form both ways.
template <class T>
concept json_convertible = requires(Json::Value& out, const Json::Value& in, const T& value, T& target) {
  ToJson(out, value);
  FromJson(in, target);
};

namespace impl {

// Calls the accessor with the holder; null gives a null JSON value, otherwise the value's JSON form.
template <class Accessor>
to_json_function DataToJsonLambda(Accessor accessor) {
  return [accessor](const std::shared_ptr<const IDataHolder>& holder) {
    Json::Value out;
    if (const auto* value = accessor(holder)) ToJson(out, *value);
    return out;
  };
}

// Null JSON gives an empty holder; otherwise a holder from the creator, filled with the reading rule.
template <class Creator>
from_json_function DataFromJsonLambda(Creator creator) {
  return [creator](const Json::Value& json) -> std::shared_ptr<IDataHolder> {
    if (json.isNull()) return nullptr;
    std::shared_ptr<IDataHolder> holder;
    auto* value = creator(holder);
    if (!value) return nullptr;
    FromJson(json, *value);
    return holder;
  };
}

// The value of a holder of T, or null for an empty holder or data of another kind.
template <class T>
const T* StandardAccessor(const std::shared_ptr<const IDataHolder>& holder) {
  if (!holder) return nullptr;
  auto* data = DataAs<ConcreteData<T>>(*holder);
  return data ? &data->Value() : nullptr;
}

// A new holder of T made by name through the binary module into `holder`; its value to fill, or null.
template <class T>
T* StandardCreator(std::shared_ptr<IDataHolder>& holder) {
  holder = BinSerialization()->CreateData(registered_type_name<T>());
  if (!holder) return nullptr;
  auto* data = DataAs<ConcreteData<T>>(*holder);
  return data ? data->PrepareForWriting() : nullptr;
}

namespace reg_json_impl {

// The conversion of T under its registered name, from the standard accessor and creator ("json": the
// value itself both ways).
template <class T>
std::shared_ptr<tasklib::keep_registered> register_conversion(IJsonConversionModule& module) {
  if constexpr (std::same_as<T, Json::Value>) {
    return module.RegisterJsonConversion(json_data_t::registered_name, &JsonDataToJson, &JsonDataFromJson);
  } else {
    return module.RegisterJsonConversion(registered_type_name<T>(), DataToJsonLambda(&StandardAccessor<T>),
                                         DataFromJsonLambda(&StandardCreator<T>));
  }
}

template <class T>
void reg(tasklib::registrations& list, IJsonConversionModule& module) {
  list.add(register_conversion<T>(module));
}

}  // namespace reg_json_impl

}  // namespace impl

// The JSON payload of a holder for a JSON handler: the output cleared for an empty holder; the value of a
// "json" holder; with "custom_as_json" in the routing parameters, the "json" holder carries an envelope
// that is converted back first. Null in every other case.
template <class Params>
const Json::Value* ToJsonValue(const std::shared_ptr<const IDataHolder>& holder, Json::Value& out,
                               const Params& routing) {
  if (!holder) {
    out = Json::Value();
    return &out;
  }
  const Json::Value* value = impl::AccessJsonData(holder);
  if (routing.find("custom_as_json") == routing.end()) return value;
  if (!value) return nullptr;
  const std::shared_ptr<const IDataHolder> unwrapped = JsonConversion()->DataFromJson(*value, false);
  const Json::Value* inner = impl::AccessJsonData(unwrapped);
  if (!inner) return nullptr;
  out = *inner;
  return &out;
}

}  // namespace plx::serialization
