// Registering a value type for the binary serialization module: its holder class, made empty by name, under
// the holder's registered name; and, for a type with a JSON form, its conversion with the JSON conversion
// module under the same name. The cookies go into a registrations list (as a rule ModuleTypeRegistrations(),
// which is cleared just before the serialization modules go).
//
// Threading: any thread.
#pragma once

#include <memory>
#include <string>

#include "framework/registrations/registrations.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_adapters.h"
#include "framework/serialization/json/json_conversion_module.h"

namespace plx::serialization::serialization_traits_impl {

// A creator of the holder of T in state 0, whatever the name asked for.
template <class T>
impl::creator_function empty_holder_creator() {
  return [](const std::string&) -> std::shared_ptr<IData> { return std::make_shared<typename holder_of<T>::type>(); };
}

template <class T>
void register_type(tasklib::registrations& list, IBinSerializationModule& module) {
  list.add(module.RegisterDataType(registered_type_name<T>(), empty_holder_creator<T>()));
  const std::shared_ptr<IJsonConversionModule> json = JsonConversion();
  if constexpr (json_convertible<T>) impl::reg_json_impl::reg<T>(list, *json);
}

}  // namespace plx::serialization::serialization_traits_impl
