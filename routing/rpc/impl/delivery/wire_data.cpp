/*
 * Converts between a data holder and the type name, bytes and count that a call carries. Reading
 * picks the holder by the registered type name and can wrap an unregistered type as unknown_data;
 * writing allocates copies that the caller owns.
 */
#include "routing/rpc/impl/delivery/wire_data.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/holders/data.h"
#include "routing/rpc/data/transport_utilities.h"

namespace plx::event_routing::rpc::impl {

bool DataFromBytes(std::shared_ptr<serialization::IDataHolder>& holder, const char* type_name,
                   const unsigned char* bytes, std::uint32_t count, bool accept_unregistered) {
  // Cleared first so that no failure leaves an older value in the holder.
  holder.reset();
  if (!type_name || !*type_name) return true;
  // Null bytes with a zero count are valid empty data; only a null pointer that claims a length is
  // refused.
  if (!bytes && count != 0) return false;
  const auto module = serialization::BinSerialization();
  if (auto made = module->CreateData(type_name)) {
    made->GetData().SetSerializedData(bytes, count);
    holder = std::move(made);
    return true;
  }
  if (!accept_unregistered) return false;
  auto unknown = module->CreateData(serialization::readable_type_name<serialization::unknown_data>::value);
  auto* value = unknown ? serialization::DataAs<serialization::unknown_data_t>(*unknown) : nullptr;
  if (!value) return false;
  value->SetValue({type_name, serialization::blob(bytes, bytes + count)});
  holder = std::move(unknown);
  return true;
}

std::shared_ptr<serialization::IDataHolder> DataFromWire(const char* type_name, const unsigned char* bytes,
                                                         std::uint32_t count) {
  std::shared_ptr<serialization::IDataHolder> holder;
  if (!DataFromBytes(holder, type_name, bytes, count, false)) {
    // The name can be appended here, as a null or empty one has already succeeded with a null
    // holder.
    throw exceptions::error(std::string("Data type is not registered: ") + type_name);
  }
  return holder;
}

void DataToTriple(const std::shared_ptr<const serialization::IDataHolder>& data, char** type_name,
                  unsigned char** bytes, std::uint32_t* count) {
  if (!data) return EmptyOutputTriple(type_name, bytes, count);
  const std::string name = data->GetData().GetTypeName();
  const std::uint8_t* serialized = nullptr;
  const std::size_t size = data->GetData().GetSerializedData(&serialized);
  char* text = static_cast<char*>(std::malloc(name.size() + 1));
  // malloc(0) may return null, which would look like lack of memory, so empty data still gets one
  // byte.
  auto* copy = static_cast<unsigned char*>(std::malloc(size ? size : 1));
  if (!text || !copy) {
    std::free(text);
    std::free(copy);
    throw std::bad_alloc();
  }
  // The outputs are assigned only after both allocations succeeded, so an exception leaves them
  // unchanged.
  std::memcpy(text, name.c_str(), name.size() + 1);
  if (size) std::memcpy(copy, serialized, size);
  *type_name = text;
  *bytes = copy;
  *count = static_cast<std::uint32_t>(size);
}

}  // namespace plx::event_routing::rpc::impl
