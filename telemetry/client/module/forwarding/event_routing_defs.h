// The data that carries telemetry over the event bus between the processes of a product: one event
// (`SendEventSerData`), a product's flush (`FlushSerData`) and the flush-all request's argument (one bool).
// Binary layout, little-endian, fields in order: numbers as their width, the type and the blob with a u32
// count, the parameters with a u32 count and per parameter key (u32 count of UTF-16 units, the units),
// kind, text (as the key) and number. Every count is checked against the bytes left before anything is
// sized for it. The type names are literal texts, registered once per process.
//
// Threading: values; registration from any thread (two threads arriving together may both register).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "framework/serialization/binary/blob_streams.h"
#include "framework/serialization/holders/data.h"
#include "framework/serialization/holders/data_holder.h"
#include "routing/routing_parameters.h"
#include "telemetry/client/tolbin_event.h"

namespace plx::tolbin_client::event_routing_defs {

inline constexpr const char* k_send_event_path = "tolbin_client.send_event.8";
inline constexpr const char* k_flush_path = "tolbin_client.flush";
inline constexpr const char* k_flush_all_path = "tolbin.client.flush.all";
inline constexpr const char* k_flush_all_type = "class std::tuple<bool>";

struct SerParam {
  std::wstring key;
  std::int32_t kind = 0;
  std::wstring text;
  std::int64_t number = 0;
};

struct SendEventSerData {
  static constexpr const char* data_type_name = "struct plx::tolbin_client::event_routing_defs::SendEventSerData";
  std::int32_t product = 0;
  std::int32_t user = 0;
  std::vector<std::uint32_t> type;
  std::int64_t time = 0;
  std::int32_t blob_type = 0;
  std::vector<std::uint8_t> blob;
  std::vector<SerParam> params;
  std::int32_t record_format = 1;
  std::int32_t record_data_mask = -1;
};

struct FlushSerData {
  static constexpr const char* data_type_name = "struct plx::tolbin_client::event_routing_defs::FlushSerData";
  std::int32_t product = 0;
};

using FlushAllArgument = std::tuple<bool>;

void Serialize(serialization::out_stream_ifc& out, const SerParam& value);
void Deserialize(serialization::in_stream_ifc& in, SerParam& value);
void Serialize(serialization::out_stream_ifc& out, const SendEventSerData& value);
void Deserialize(serialization::in_stream_ifc& in, SendEventSerData& value);
void Serialize(serialization::out_stream_ifc& out, const FlushSerData& value);
void Deserialize(serialization::in_stream_ifc& in, FlushSerData& value);

// The three types with the binary serialization module, the bool tuple also with the JSON conversion
// module (a JSON array of one boolean), once per process.
void EnsureTypesRegistered();

// A new holder of T made by its type name; raises event_routing::data_type_not_registered ("Event", `path`)
// when the module makes none.
template <class T>
T* MakeData(const std::string& path, std::shared_ptr<serialization::IDataHolder>& holder);

// The event's fields, the parameters in key order.
SendEventSerData FromEvent(std::int32_t product, std::int32_t user, const ITolbinEvent& event);
// A new event (its own number) with the payload's type, time, blob, parameters (the first of a duplicated
// key kept, unknown kinds skipped), format and mask.
std::shared_ptr<TolbinEvent> ToEvent(const SendEventSerData& data);

// The bool of a flush-all request: from the binary tuple or its JSON form; none otherwise.
std::optional<bool> ReadFlushAllArgument(const std::shared_ptr<const serialization::IDataHolder>& holder,
                                         const event_routing::routing_parameters& parameters);

}  // namespace plx::tolbin_client::event_routing_defs

namespace plx::serialization {
template <>
struct readable_type_name<tolbin_client::event_routing_defs::FlushAllArgument> {
  static constexpr const char* value = tolbin_client::event_routing_defs::k_flush_all_type;
};
}  // namespace plx::serialization
