// Registering a value type for the binary serialization module: its holder class, made empty by name, under
// the holder's registered name; the cookie goes into a registrations list (as a rule
// ModuleTypeRegistrations(), which is cleared just before the serialization module goes).
//
// Threading: any thread.
#pragma once

#include <memory>
#include <string>

#include "framework/registrations/registrations.h"
#include "framework/serialization/bin_serialization_module.h"

namespace plx::serialization::serialization_traits_impl {

// A creator of the holder of T in state 0, whatever the name asked for.
template <class T>
impl::creator_function empty_holder_creator() {
  return [](const std::string&) -> std::shared_ptr<IData> { return std::make_shared<typename holder_of<T>::type>(); };
}

template <class T>
void register_type(tasklib::registrations& list, IBinSerializationModule& module) {
  list.add(module.RegisterDataType(registered_type_name<T>(), empty_holder_creator<T>()));
}

}  // namespace plx::serialization::serialization_traits_impl
