// Fuzz target: the rebuild of a received message, as the receive side and the senders' output decoding do
// it: a type name, its bytes and the routing-parameter bytes into data holders and a parameter map, with
// unregistered types allowed and not. Input: a flag byte (bit 0: unregistered types allowed), a
// NUL-terminated type name, a u16 little-endian count of data bytes, the data bytes, then the parameter
// bytes. Every input either fails cleanly or gives holders whose forms read back as they came.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/registrations/registrations.h"
#include "routing/rpc/data/remote_exception_data.h"
#include "routing/rpc/data/transport_utilities.h"
#include "routing/rpc/impl/delivery/delivery.h"
#include "routing/rpc/impl/delivery/wire_data.h"

namespace {

// The types a receiving process knows beside the built-in ones.
struct registered_types {
  plx::tasklib::registrations list;
  registered_types() { plx::event_routing::RegisterRemoteExceptionData(list); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static registered_types types;
  if (size < 1) return 0;
  const bool accept_unregistered = (data[0] & 1) != 0;
  const auto* name_start = reinterpret_cast<const char*>(data + 1);
  const std::size_t rest = size - 1;
  const void* terminator = std::memchr(name_start, 0, rest);
  if (!terminator) return 0;
  const std::string type(name_start, static_cast<const char*>(terminator));
  std::size_t at = 1 + type.size() + 1;
  if (size - at < 2) return 0;
  const std::size_t count = std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
  at += 2;
  const std::uint8_t* bytes = data + at;
  at += count;

  std::shared_ptr<plx::serialization::IDataHolder> holder;
  if (plx::event_routing::rpc::impl::DataFromBytes(holder, type.c_str(), count ? bytes : nullptr,
                                                   static_cast<std::uint32_t>(count), accept_unregistered) &&
      holder) {
    // A holder of the type named keeps the bytes it came with; one of a type unknown here wraps the type
    // name and the bytes, and only when that was allowed.
    const std::uint8_t* form = nullptr;
    const std::size_t length = holder->GetData().GetSerializedData(&form);
    const std::string unknown_name = plx::serialization::readable_type_name<plx::serialization::unknown_data>::value;
    if (holder->GetData().GetTypeName() == unknown_name && type != unknown_name) {
      if (!accept_unregistered) std::abort();
      auto* wrapped = plx::serialization::DataAs<plx::serialization::unknown_data_t>(*holder);
      if (!wrapped || wrapped->Value().type_name != type ||
          wrapped->Value().data != plx::serialization::blob(bytes, bytes + count)) {
        std::abort();
      }
    } else if (length != count || (count && std::memcmp(form, bytes, count) != 0)) {
      std::abort();
    }
    try {
      plx::event_routing::rpc::DataToJson(holder);  // decodes the value
    } catch (const std::exception&) {
    }
    char* out_type = nullptr;
    unsigned char* out_bytes = nullptr;
    std::uint32_t out_count = 0;
    if (plx::event_routing::rpc::DataToRpcOutput(holder, &out_type, &out_bytes, &out_count)) {
      if (out_count != length) std::abort();
      std::free(out_type);
      std::free(out_bytes);
    }
  }
  try {
    plx::event_routing::rpc::ParseRoutingParameters(data + at, static_cast<std::uint32_t>(size - at));
  } catch (const std::exception&) {
  }
  return 0;
}
