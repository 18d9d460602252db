// `plx::serialization::optional`: a value that may be absent, as it travels inside typed data. Binary: one
// presence byte (1: the value follows in its own layout, 0: nothing follows; any other byte is invalid data);
// JSON: null when empty, else the value's own form.
//
// Threading: a plain value and pure functions.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/binary_encodings.h"
#include "framework/serialization/json/json_composites.h"

namespace plx::serialization {

template <class T>
class optional : public std::optional<T> {
 public:
  using std::optional<T>::optional;
  optional() = default;
  optional(std::optional<T> value) : std::optional<T>(std::move(value)) {}
  bool operator==(const optional& other) const {
    return static_cast<const std::optional<T>&>(*this) == static_cast<const std::optional<T>&>(other);
  }
};

template <class T>
void Serialize(out_stream_ifc& out, const optional<T>& value) {
  const std::uint8_t present = value.has_value() ? 1 : 0;
  out.Write(&present, 1);
  if (value) Serialize(out, *value);
}

template <class T>
void Deserialize(in_stream_ifc& in, optional<T>& value) {
  std::uint8_t present = 0;
  in.Read(&present, 1);
  if (present > 1) throw exceptions::error("plx::serialization::Deserialize: Invalid optional presence byte.");
  if (!present) {
    value.reset();
    return;
  }
  T read{};
  Deserialize(in, read);
  value = std::move(read);
}

template <class T>
void ToJson(Json::Value& out, const optional<T>& value) {
  if (!value) {
    out = Json::Value();
    return;
  }
  ToJson(out, *value);
}

template <class T>
void FromJson(const Json::Value& json, optional<T>& value) {
  if (json.isNull()) {
    value.reset();
    return;
  }
  T read{};
  FromJson(json, read);
  value = std::move(read);
}

}  // namespace plx::serialization
