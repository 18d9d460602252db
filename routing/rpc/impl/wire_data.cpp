/*
 * Converts data between holders and the wire's triple of type name, bytes and count. An absent
 * holder and an empty type name stand for each other.
 */
#include "routing/rpc/impl/wire_data.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/bin_serialization_module.h"
#include "framework/serialization/data.h"
#include "routing/rpc/data/transport_utilities.h"

namespace plx::event_routing::rpc::impl {

std::shared_ptr<serialization::IDataHolder> DataFromWire(const char* type_name, const unsigned char* bytes,
                                                         std::uint32_t count) {
  // No type name means no data, which differs from a named type with zero bytes: that still gives
  // a holder.
  if (!type_name || !*type_name) return nullptr;
  std::shared_ptr<serialization::IDataHolder> holder = serialization::BinSerialization()->CreateData(type_name);
  if (!holder) throw exceptions::error(std::string("Data type is not registered: ") + type_name);
  holder->GetData().SetSerializedData(bytes, count);
  return holder;
}

void DataToTriple(const std::shared_ptr<const serialization::IDataHolder>& data, char** type_name,
                  unsigned char** bytes, std::uint32_t* count) {
  if (!data) return EmptyOutputTriple(type_name, bytes, count);
  const std::string name = data->GetData().GetTypeName();
  const std::uint8_t* serialized = nullptr;
  const std::size_t size = data->GetData().GetSerializedData(&serialized);
  char* text = static_cast<char*>(std::malloc(name.size() + 1));
  // malloc(0) may return null, which would pass for a failure below, so empty data takes one byte
  // while its count stays 0.
  auto* copy = static_cast<unsigned char*>(std::malloc(size ? size : 1));
  // One branch covers either failure, as free ignores null. The outputs are written only after
  // both allocations succeeded, so a throw leaves them untouched.
  if (!text || !copy) {
    std::free(text);
    std::free(copy);
    throw std::bad_alloc();
  }
  std::memcpy(text, name.c_str(), name.size() + 1);
  if (size) std::memcpy(copy, serialized, size);
  *type_name = text;
  *bytes = copy;
  *count = static_cast<std::uint32_t>(size);
}

}  // namespace plx::event_routing::rpc::impl
