/*
 * Writes and reads the counted and special-case layouts: a length goes out through SerializeLength
 * and comes back through read_length, which can refuse it before a buffer is sized. The readers
 * fill a local and assign it to the caller's value last, so a failed read leaves that value as it
 * was. Fields carry no tags, so a reader must take them in the order the writer put them.
 */
#include "framework/serialization/binary/binary_encodings.h"

#include <limits>
#include <stdexcept>

#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"

namespace plx::serialization {

namespace {

std::uint32_t read_length(in_stream_ifc& in, const char* error_prefix) {
  std::uint32_t length = 0;
  Deserialize(in, length);
  // An upper bound only, against the whole blob and not what is left: at the start of a 10-byte
  // blob a length of 10 passes here, and the Read that follows fails because 4 bytes went to the
  // length itself.
  if (length > in.Size()) throw exceptions::error(exceptions::error_formatted, "{}{}", error_prefix, length);
  return length;
}

constexpr const char* k_string_size = "plx::serialization::Deserialize: Invalid string size: ";
constexpr const char* k_container_size = "plx::serialization::DeserializeSeqContainer: Invalid container size: ";

}  // namespace

void SerializeLength(out_stream_ifc& out, std::size_t length) {
  if (length > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("plx::serialization::SerializeLength: length beyond 32 bits");
  Serialize(out, static_cast<std::uint32_t>(length));
}

std::uint32_t DeserializeContainerSize(in_stream_ifc& in) { return read_length(in, k_container_size); }

void ThrowInvalidEnumeration(long long number) {
  throw exceptions::error(exceptions::error_formatted, "plx::serialization::Deserialize: Invalid enumeration value: {}",
                          number);
}

void Serialize(out_stream_ifc& out, const long double& value) { Serialize(out, static_cast<double>(value)); }

void Deserialize(in_stream_ifc& in, long double& value) {
  double wire = 0;
  Deserialize(in, wire);
  value = wire;
}

void Serialize(out_stream_ifc& out, const std::string& value) {
  SerializeLength(out, value.size());
  out.Write(value.data(), value.size());
}

void Deserialize(in_stream_ifc& in, std::string& value) {
  const std::uint32_t length = read_length(in, k_string_size);
  std::string result(length, '\0');
  in.Read(result.data(), length);
  value = std::move(result);
}

void Serialize(out_stream_ifc& out, const std::wstring& value) {
  const blob units = platform::to_utf16le(value);
  // The count is in UTF-16 code units, not bytes or characters: a letter and a surrogate pair give
  // 6 bytes and the count 3.
  SerializeLength(out, units.size() / 2);
  out.Write(units.data(), units.size());
}

void Deserialize(in_stream_ifc& in, std::wstring& value) {
  const std::uint32_t units = read_length(in, k_string_size);
  // Widened before doubling: in 32-bit arithmetic 0x80000000 units would wrap to 0 bytes.
  blob image(std::size_t{units} * 2);
  in.Read(image.data(), image.size());
  value = platform::from_utf16le(image);
}

void SerializeSeqContainer(out_stream_ifc& out, const blob& value) {
  SerializeLength(out, value.size());
  out.Write(value.data(), value.size());
}

void DeserializeSeqContainer(in_stream_ifc& in, blob& value) {
  const std::uint32_t length = read_length(in, k_container_size);
  blob result(length);
  in.Read(result.data(), length);
  value = std::move(result);
}

void Serialize(out_stream_ifc& out, const unknown_data& value) {
  Serialize(out, value.type_name);
  SerializeSeqContainer(out, value.data);
}

void Deserialize(in_stream_ifc& in, unknown_data& value) {
  unknown_data result;
  Deserialize(in, result.type_name);
  DeserializeSeqContainer(in, result.data);
  value = std::move(result);
}

}  // namespace plx::serialization
