/*
 * Carries the store type as a plain 32-bit number in both binary and JSON. These non-template
 * overloads win over the header's generic templates for `StoreType`, so the enum never reaches the
 * general serializers.
 */
#include "settings/product/service/service_records.h"

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_scalars.h"

namespace plx::projects::settings_av::rpc::detail {

void WritePlace(serialization::out_stream_ifc& out, StoreType value) {
  serialization::Serialize(out, static_cast<std::int32_t>(value));
}

void ReadPlace(serialization::in_stream_ifc& in, StoreType& value) {
  std::int32_t number = 0;
  // Read into a local first, so a read that throws leaves `value` unchanged.
  serialization::Deserialize(in, number);
  value = static_cast<StoreType>(number);
}

void PlaceToJson(Json::Value& out, StoreType value) { serialization::ToJson(out, static_cast<int>(value)); }

void PlaceFromJson(const Json::Value& json, StoreType& value) {
  int number = 0;
  serialization::FromJson(json, number);
  value = static_cast<StoreType>(number);
}

// Goes through an `unsigned int`, and `status` changes only after the read succeeds.
void StatusFromJson(const Json::Value& json, std::uint32_t& status) {
  unsigned int value = 0;
  serialization::FromJson(json, value);
  status = value;
}

}  // namespace plx::projects::settings_av::rpc::detail
