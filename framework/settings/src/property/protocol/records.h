// The records of the settings requests that a client sends to the settings server and the server answers:
// their fields in order, their binary forms (fields one after the other, little-endian, no padding; wide
// texts as a u32 count of UTF-16 units and the units, lists and blobs with a u32 count) and the exact names
// under which they are registered with the binary serialization module. Counted items are checked against
// the bytes left before anything is sized for them. The value variant travels as its u32 kind index and the
// alternative. Only the binary form exists: the requests have no JSON form.
//
// Threading: plain values and pure functions; each record type is registered once per process from any
// thread (two threads arriving together may both register; the later creator is never used).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/binary/binary_encodings.h"
#include "framework/serialization/module_type_registrations.h"
#include "framework/serialization/register_type.h"
#include "framework/settings/src/property/bus/event_payloads.h"
#include "settings/values/value.h"

namespace plx::serialization {

// Error 87 "trying to serialize a valueless variant" for a variant that holds nothing.
void SerializeVariant(out_stream_ifc& out, const settings_lite::ValueVariant& value);
// Error 13 "variant index out of range when deserializing" for a kind of 10 or more.
void DeserializeVariant(in_stream_ifc& in, settings_lite::ValueVariant& value);

}  // namespace plx::serialization

namespace plx::settings {

// The request paths; each is answered by exactly one handler of the settings server.
inline constexpr const char* k_get_int32_request = "app.settings.GetPropertyOrDefaultInt32";
inline constexpr const char* k_get_int64_request = "app.settings.GetPropertyOrDefaultInt64";
inline constexpr const char* k_get_string_request = "app.settings.GetPropertyOrDefaultString";
inline constexpr const char* k_get_string_vector_request = "app.settings.GetPropertyOrDefaultStringVector";
inline constexpr const char* k_get_blob_request = "app.settings.GetPropertyOrDefaultBlob";
inline constexpr const char* k_set_property_variant_request = "app.settings.SetPropertyVariant";
inline constexpr const char* k_delete_property_request = "app.settings.DeleteProperty";
inline constexpr const char* k_enumerate_properties_request = "app.settings.EnumerateProperties";

// `error_code` is a Windows error number (0 success, 3 not found, 87 invalid argument, ...); a read
// output's value counts only when it is 0.
struct GetPropertyOrDefaultInput {
  static constexpr const char* data_type_name = "struct plx::settings::GetPropertyOrDefaultInput";
  std::wstring path;
  bool operator==(const GetPropertyOrDefaultInput&) const = default;
};

struct GetPropertyOrDefaultInt32Output {
  static constexpr const char* data_type_name = "struct plx::settings::GetPropertyOrDefaultInt32Output";
  std::int32_t value = 0;
  std::int32_t error_code = 0;
  bool operator==(const GetPropertyOrDefaultInt32Output&) const = default;
};

struct GetPropertyOrDefaultInt64Output {
  static constexpr const char* data_type_name = "struct plx::settings::GetPropertyOrDefaultInt64Output";
  std::int64_t value = 0;
  std::int32_t error_code = 0;
  bool operator==(const GetPropertyOrDefaultInt64Output&) const = default;
};

struct GetPropertyOrDefaultStringOutput {
  static constexpr const char* data_type_name = "struct plx::settings::GetPropertyOrDefaultStringOutput";
  std::wstring value;
  std::int32_t error_code = 0;
  bool operator==(const GetPropertyOrDefaultStringOutput&) const = default;
};

struct GetPropertyOrDefaultStringVectorOutput {
  static constexpr const char* data_type_name = "struct plx::settings::GetPropertyOrDefaultStringVectorOutput";
  settings_lite::WStringList value;
  std::int32_t error_code = 0;
  bool operator==(const GetPropertyOrDefaultStringVectorOutput&) const = default;
};

struct GetPropertyOrDefaultBlobOutput {
  static constexpr const char* data_type_name = "struct plx::settings::GetPropertyOrDefaultBlobOutput";
  settings_lite::Blob value;
  std::int32_t error_code = 0;
  bool operator==(const GetPropertyOrDefaultBlobOutput&) const = default;
};

struct SetPropertyInput {
  static constexpr const char* data_type_name = "struct plx::settings::SetPropertyInput";
  std::wstring path;
  settings_lite::ValueVariant value;
  bool operator==(const SetPropertyInput&) const = default;
};

struct PropertyPathInput {
  static constexpr const char* data_type_name = "struct plx::settings::PropertyPathInput";
  std::wstring path;
  bool operator==(const PropertyPathInput&) const = default;
};

struct SettingsErrorCodeOutput {
  static constexpr const char* data_type_name = "struct plx::settings::SettingsErrorCodeOutput";
  std::int32_t error_code = 0;
  bool operator==(const SettingsErrorCodeOutput&) const = default;
};

struct EnumeratePropertiesOutput {
  static constexpr const char* data_type_name = "struct plx::settings::EnumeratePropertiesOutput";
  settings_lite::WStringList paths;  // property path texts
  std::int32_t error_code = 0;
  bool operator==(const EnumeratePropertiesOutput&) const = default;
};

// The binary forms, found by the serializable holder beside the records.
void Serialize(serialization::out_stream_ifc& out, const GetPropertyOrDefaultInput& record);
void Deserialize(serialization::in_stream_ifc& in, GetPropertyOrDefaultInput& record);
void Serialize(serialization::out_stream_ifc& out, const GetPropertyOrDefaultInt32Output& record);
void Deserialize(serialization::in_stream_ifc& in, GetPropertyOrDefaultInt32Output& record);
void Serialize(serialization::out_stream_ifc& out, const GetPropertyOrDefaultInt64Output& record);
void Deserialize(serialization::in_stream_ifc& in, GetPropertyOrDefaultInt64Output& record);
void Serialize(serialization::out_stream_ifc& out, const GetPropertyOrDefaultStringOutput& record);
void Deserialize(serialization::in_stream_ifc& in, GetPropertyOrDefaultStringOutput& record);
void Serialize(serialization::out_stream_ifc& out, const GetPropertyOrDefaultStringVectorOutput& record);
void Deserialize(serialization::in_stream_ifc& in, GetPropertyOrDefaultStringVectorOutput& record);
void Serialize(serialization::out_stream_ifc& out, const GetPropertyOrDefaultBlobOutput& record);
void Deserialize(serialization::in_stream_ifc& in, GetPropertyOrDefaultBlobOutput& record);
void Serialize(serialization::out_stream_ifc& out, const SetPropertyInput& record);
void Deserialize(serialization::in_stream_ifc& in, SetPropertyInput& record);
void Serialize(serialization::out_stream_ifc& out, const PropertyPathInput& record);
void Deserialize(serialization::in_stream_ifc& in, PropertyPathInput& record);
void Serialize(serialization::out_stream_ifc& out, const SettingsErrorCodeOutput& record);
void Deserialize(serialization::in_stream_ifc& in, SettingsErrorCodeOutput& record);
void Serialize(serialization::out_stream_ifc& out, const EnumeratePropertiesOutput& record);
void Deserialize(serialization::in_stream_ifc& in, EnumeratePropertiesOutput& record);

// The binary forms of the three event tuples: nothing; the list; the path text and the value.
void Serialize(serialization::out_stream_ifc& out, const EmptyEventTuple& payload);
void Deserialize(serialization::in_stream_ifc& in, EmptyEventTuple& payload);
void Serialize(serialization::out_stream_ifc& out, const AnnounceTuple& payload);
void Deserialize(serialization::in_stream_ifc& in, AnnounceTuple& payload);
void Serialize(serialization::out_stream_ifc& out, const ChangeValueTuple& payload);
void Deserialize(serialization::in_stream_ifc& in, ChangeValueTuple& payload);

// Registers the record type into the module's type registrations, once per process: the flag is set by an
// atomic exchange after registering, and is shared by the request senders and the server's handlers. A
// type whose registrations were cleared is not registered again.
template <class Record>
void EnsureRequestTypeRegistered() {
  static std::atomic<bool> registered{false};
  if (registered.load()) return;
  serialization::serialization_traits_impl::register_type<Record>(serialization::ModuleTypeRegistrations(),
                                                                  *serialization::BinSerialization());
  registered.exchange(true);
}

}  // namespace plx::settings
