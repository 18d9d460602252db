// The records of the three settings requests that the product's service answers on the bus: blob writes,
// blob reads and the listing of a section. An input holds every argument of the operation, out places with
// their current content; its answer pairs the service's status with a tuple of the same length in which each
// input-only place is ignored and each out place carries what comes back.
//
// Binary: the places in order with nothing between them (store type and status 4 bytes little-endian, a
// text a u32 count of UTF-16 units and the units, a blob a u32 count and the bytes, a list a u32 count and
// its texts, an optional a presence byte and the value); an ignored place writes nothing. JSON: a tuple is
// an array of one element a place, the answer an array of two (the status, the tuple), an ignored place null
// (and never read), a blob an array of numbers 0 to 255, an empty optional null.
//
// Threading: plain values and pure functions.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "framework/serialization/binary/binary_encodings.h"
#include "framework/serialization/json/json_composites.h"
#include "framework/serialization/optional.h"
#include "framework/settings/property_path.h"
#include "settings/values/value.h"

namespace plx::projects::settings_av::rpc {

inline constexpr const char* k_set_property_blob_request = "plx.pxsm.settings.setPropertyBlob";
inline constexpr const char* k_get_property_blob_request = "plx.pxsm.settings.getPropertyBlob";
inline constexpr const char* k_enumerate_properties_request = "plx.pxsm.settings.enumerateProperties";

// A place of an answer whose value is the input's.
struct ignored {
  bool operator==(const ignored&) const = default;
};

template <const char* Name, class... Places>
struct request_record {
  static constexpr const char* data_type_name = Name;
  std::tuple<Places...> places;
  bool operator==(const request_record&) const = default;
};

template <const char* Name, class... Places>
struct answer_record {
  static constexpr const char* data_type_name = Name;
  std::uint32_t status = 0;
  std::tuple<Places...> places;
  bool operator==(const answer_record&) const = default;
};

namespace names {
#define PLX_WSTRING "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> >"
#define PLX_BYTES "class std::vector<enum std::byte,class std::allocator<enum std::byte> >"
#define PLX_LIST "class std::vector<" PLX_WSTRING ",class std::allocator<" PLX_WSTRING " > >"
#define PLX_IGNORE "struct std::_Ignore const "
#define PLX_PLACES "enum plx::settings::StoreType," PLX_WSTRING "," PLX_WSTRING
inline constexpr char set_blob_request[] = "class std::tuple<" PLX_PLACES "," PLX_WSTRING "," PLX_BYTES " >";
inline constexpr char set_blob_answer[] = "struct std::pair<unsigned long,class std::tuple<" PLX_IGNORE "," PLX_IGNORE
                                          "," PLX_IGNORE "," PLX_IGNORE "," PLX_IGNORE "> >";
inline constexpr char get_blob_request[] = "class std::tuple<" PLX_PLACES "," PLX_WSTRING
                                           ",class plx::serialization::optional<" PLX_BYTES " > >";
inline constexpr char get_blob_answer[] = "struct std::pair<unsigned long,class std::tuple<" PLX_IGNORE "," PLX_IGNORE
                                          "," PLX_IGNORE "," PLX_IGNORE ",class plx::serialization::optional<" PLX_BYTES
                                          " > > >";
inline constexpr char enumerate_request[] = "class std::tuple<" PLX_PLACES ",class plx::serialization::optional<" PLX_LIST
                                            " > >";
inline constexpr char enumerate_answer[] = "struct std::pair<unsigned long,class std::tuple<" PLX_IGNORE "," PLX_IGNORE
                                           "," PLX_IGNORE ",class plx::serialization::optional<" PLX_LIST " > > >";
#undef PLX_PLACES
#undef PLX_IGNORE
#undef PLX_LIST
#undef PLX_BYTES
#undef PLX_WSTRING
}  // namespace names

using Blob = settings_lite::Blob;
using WStringList = settings_lite::WStringList;
using StoreType = settings::StoreType;

using SetPropertyBlobRequest =
    request_record<names::set_blob_request, StoreType, std::wstring, std::wstring, std::wstring, Blob>;
using SetPropertyBlobAnswer = answer_record<names::set_blob_answer, ignored, ignored, ignored, ignored, ignored>;
using GetPropertyBlobRequest = request_record<names::get_blob_request, StoreType, std::wstring, std::wstring,
                                              std::wstring, serialization::optional<Blob>>;
using GetPropertyBlobAnswer =
    answer_record<names::get_blob_answer, ignored, ignored, ignored, ignored, serialization::optional<Blob>>;
using EnumeratePropertiesRequest = request_record<names::enumerate_request, StoreType, std::wstring, std::wstring,
                                                  serialization::optional<WStringList>>;
using EnumeratePropertiesAnswer =
    answer_record<names::enumerate_answer, ignored, ignored, ignored, serialization::optional<WStringList>>;

namespace detail {

void WritePlace(serialization::out_stream_ifc& out, StoreType value);
void ReadPlace(serialization::in_stream_ifc& in, StoreType& value);
inline void WritePlace(serialization::out_stream_ifc&, const ignored&) {}
inline void ReadPlace(serialization::in_stream_ifc&, ignored&) {}
template <class T>
void WritePlace(serialization::out_stream_ifc& out, const T& value) {
  serialization::Serialize(out, value);
}
template <class T>
void ReadPlace(serialization::in_stream_ifc& in, T& value) {
  serialization::Deserialize(in, value);
}

void PlaceToJson(Json::Value& out, StoreType value);
void PlaceFromJson(const Json::Value& json, StoreType& value);
inline void PlaceToJson(Json::Value& out, const ignored&) { out = Json::Value(); }
inline void PlaceFromJson(const Json::Value&, ignored&) {}
template <class T>
void PlaceToJson(Json::Value& out, const T& value) {
  serialization::ToJson(out, value);
}
template <class T>
void PlaceFromJson(const Json::Value& json, T& value) {
  serialization::FromJson(json, value);
}

void StatusFromJson(const Json::Value& json, std::uint32_t& status);

template <class... Places>
void PlacesToJson(Json::Value& out, const std::tuple<Places...>& places) {
  out = Json::Value(Json::arrayValue);
  out.resize(static_cast<Json::ArrayIndex>(sizeof...(Places)));
  std::apply(
      [&](const auto&... place) {
        Json::ArrayIndex at = 0;
        (PlaceToJson(out[at++], place), ...);
      },
      places);
}

template <class... Places>
void PlacesFromJson(const Json::Value& json, std::tuple<Places...>& places) {
  serialization::CheckTupleArray(json, sizeof...(Places));
  std::apply(
      [&](auto&... place) {
        Json::ArrayIndex at = 0;
        (PlaceFromJson(json[at++], place), ...);
      },
      places);
}

}  // namespace detail

template <const char* Name, class... Places>
void Serialize(serialization::out_stream_ifc& out, const request_record<Name, Places...>& record) {
  std::apply([&](const auto&... place) { (detail::WritePlace(out, place), ...); }, record.places);
}
template <const char* Name, class... Places>
void Deserialize(serialization::in_stream_ifc& in, request_record<Name, Places...>& record) {
  std::apply([&](auto&... place) { (detail::ReadPlace(in, place), ...); }, record.places);
}
template <const char* Name, class... Places>
void ToJson(Json::Value& out, const request_record<Name, Places...>& record) {
  detail::PlacesToJson(out, record.places);
}
template <const char* Name, class... Places>
void FromJson(const Json::Value& json, request_record<Name, Places...>& record) {
  detail::PlacesFromJson(json, record.places);
}

template <const char* Name, class... Places>
void Serialize(serialization::out_stream_ifc& out, const answer_record<Name, Places...>& record) {
  serialization::Serialize(out, record.status);
  std::apply([&](const auto&... place) { (detail::WritePlace(out, place), ...); }, record.places);
}
template <const char* Name, class... Places>
void Deserialize(serialization::in_stream_ifc& in, answer_record<Name, Places...>& record) {
  serialization::Deserialize(in, record.status);
  std::apply([&](auto&... place) { (detail::ReadPlace(in, place), ...); }, record.places);
}
template <const char* Name, class... Places>
void ToJson(Json::Value& out, const answer_record<Name, Places...>& record) {
  out = Json::Value(Json::arrayValue);
  out.append(Json::Value(static_cast<Json::UInt>(record.status)));
  Json::Value places;
  detail::PlacesToJson(places, record.places);
  out.append(std::move(places));
}
template <const char* Name, class... Places>
void FromJson(const Json::Value& json, answer_record<Name, Places...>& record) {
  serialization::CheckPairArray(json);
  detail::StatusFromJson(json[0], record.status);
  detail::PlacesFromJson(json[1], record.places);
}

}  // namespace plx::projects::settings_av::rpc
