// The byte layouts of values inside a structure: fixed-size values as their little-endian memory image,
// strings, wide strings and byte vectors with a u32 length, sequences with a u32 count followed by each
// element, and `unknown_data`, the typed-value frame (type name, then payload) of a value whose type the
// reader need not know. A structure is the concatenation of its fields' layouts, with nothing in between.
//
// Lengths and counts are checked against the size of the whole blob before anything is sized for them
// (plx::exceptions::error "...Invalid string size: N" / "...Invalid container size: N"); reading past the end
// is the stream's "Missing data" error. A "long double" is 8 bytes on the wire, as on the builds it is
// exchanged with; a single wchar_t has no wire form (4 bytes here, 2 there), wide text goes as UTF-16.
//
// Threading: pure functions over a caller's stream.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/serialization/binary/blob_streams.h"

namespace plx::serialization {

static_assert(sizeof(double) == 8 && sizeof(float) == 4, "IEEE 754 widths on the wire");

template <class T>
concept fixed_size_value = (std::is_arithmetic_v<T> || std::is_enum_v<T>) && !std::is_same_v<T, wchar_t> &&
                           !std::is_same_v<T, long double>;

template <fixed_size_value T>
void Serialize(out_stream_ifc& out, const T& value) {
  static_assert(std::endian::native == std::endian::little, "memory images are the little-endian layout");
  out.Write(&value, sizeof value);
}
// Numbers only: an enumeration is read through its table, DeserializeEnum.
template <fixed_size_value T>
  requires(!std::is_enum_v<T>)
void Deserialize(in_stream_ifc& in, T& value) {
  in.Read(&value, sizeof value);
}

// An enumeration written as its number, read back only when the number is one of `valid`; any other
// number throws plx::exceptions::error "...Invalid enumeration value: N" and leaves `value` unchanged.
[[noreturn]] void ThrowInvalidEnumeration(long long number);
template <class E, std::size_t N>
  requires std::is_enum_v<E>
void DeserializeEnum(in_stream_ifc& in, E& value, const E (&valid)[N]) {
  std::underlying_type_t<E> number{};
  in.Read(&number, sizeof number);
  for (const E candidate : valid) {
    if (static_cast<std::underlying_type_t<E>>(candidate) == number) {
      value = candidate;
      return;
    }
  }
  ThrowInvalidEnumeration(static_cast<long long>(number));
}

void Serialize(out_stream_ifc& out, const long double& value);
void Deserialize(in_stream_ifc& in, long double& value);

void Serialize(out_stream_ifc& out, const std::string& value);
void Deserialize(in_stream_ifc& in, std::string& value);
void Serialize(out_stream_ifc& out, const std::wstring& value);
void Deserialize(in_stream_ifc& in, std::wstring& value);

// The u32 length or count that opens a counted layout; lengths beyond 32 bits have no layout.
void SerializeLength(out_stream_ifc& out, std::size_t length);
// The count of a sequence, checked against the whole blob.
std::uint32_t DeserializeContainerSize(in_stream_ifc& in);

void SerializeSeqContainer(out_stream_ifc& out, const blob& value);
void DeserializeSeqContainer(in_stream_ifc& in, blob& value);

template <class T>
void SerializeSeqContainer(out_stream_ifc& out, const std::vector<T>& value) {
  SerializeLength(out, value.size());
  for (const T& element : value) Serialize(out, element);
}
// Elements are appended as they are read: the count alone reserves nothing.
template <class T>
void DeserializeSeqContainer(in_stream_ifc& in, std::vector<T>& value) {
  const std::uint32_t count = DeserializeContainerSize(in);
  std::vector<T> result;
  for (std::uint32_t i = 0; i < count; ++i) {
    T element{};
    Deserialize(in, element);
    result.push_back(std::move(element));
  }
  value = std::move(result);
}

// Sequences nested in sequences or structures.
template <class T>
void Serialize(out_stream_ifc& out, const std::vector<T>& value) {
  SerializeSeqContainer(out, value);
}
template <class T>
void Deserialize(in_stream_ifc& in, std::vector<T>& value) {
  DeserializeSeqContainer(in, value);
}

// A value of a type the receiver does not know, passed on as the sender produced it.
struct unknown_data {
  std::string type_name;
  blob data;
  bool operator==(const unknown_data&) const = default;
};
void Serialize(out_stream_ifc& out, const unknown_data& value);
void Deserialize(in_stream_ifc& in, unknown_data& value);

}  // namespace plx::serialization
