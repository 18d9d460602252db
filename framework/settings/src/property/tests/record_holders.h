// Holders of the settings request records for tests that play one side of a request on this process's bus.
//
// Threading: any thread.
#pragma once

#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/holders/data.h"
#include "framework/settings/src/property/protocol/records.h"
#include "routing/interfaces.h"

namespace plx::settings::testing {

// A holder of the record's registered type holding `value`.
template <class T>
event_routing::data_ptr holder_of(const T& value) {
  EnsureRequestTypeRegistered<T>();
  event_routing::data_ptr holder = serialization::BinSerialization()->CreateData(serialization::registered_type_name<T>());
  serialization::DataAs<serialization::ConcreteData<T>>(*holder)->SetValue(value);
  return holder;
}

// The record in a holder, or null for an empty holder or another type.
template <class T>
const T* record_of(const event_routing::const_data_ptr& holder) {
  auto* data = holder ? serialization::DataAs<serialization::ConcreteData<T>>(*holder) : nullptr;
  return data ? &data->Value() : nullptr;
}

}  // namespace plx::settings::testing
