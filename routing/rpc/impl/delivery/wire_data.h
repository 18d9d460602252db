// Data and routing parameters as a call carries them: a data holder rebuilt from its type name and bytes
// (the data's own serialized form), and written back into an output triple.
//
// Threading: pure functions over the process's serialization module.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/serialization/holders/data_holder.h"

namespace plx::event_routing::rpc::impl {

// Rebuilds `holder` from a triple: an empty type name gives an empty holder; a type not registered here gives
// an `unknown_data` holder with the type name and a copy of the bytes when `accept_unregistered` is set, else
// fails. False (the holder left empty) when no holder can be made.
bool DataFromBytes(std::shared_ptr<serialization::IDataHolder>& holder, const char* type_name,
                   const unsigned char* bytes, std::uint32_t count, bool accept_unregistered);
// Null for an empty type name; throws when the type is not registered here.
std::shared_ptr<serialization::IDataHolder> DataFromWire(const char* type_name, const unsigned char* bytes,
                                                         std::uint32_t count);
// A null holder gives the empty triple; the strings and bytes are `malloc`ed.
void DataToTriple(const std::shared_ptr<const serialization::IDataHolder>& data, char** type_name,
                  unsigned char** bytes, std::uint32_t* count);

}  // namespace plx::event_routing::rpc::impl
