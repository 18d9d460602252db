#include "framework/settings/src/property/protocol/records.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "framework/exceptions/exceptions.h"

namespace plx::serialization {

namespace {

// The reader's stream seen as ending where it now stands: the framework's counted readers compare a count
// with the stream's whole size, and through this view that size is what is left after the count, so a
// count that the rest of the payload cannot hold is refused before anything is sized for it.
class rest_of_stream final : public in_stream_ifc {
 public:
  explicit rest_of_stream(in_stream_ifc& inner) : inner_(inner) {}
  void Read(void* destination, std::size_t count) override { inner_.Read(destination, count); }
  std::size_t Remaining() const override { return inner_.Remaining(); }
  std::size_t Size() const override { return inner_.Remaining(); }

 private:
  in_stream_ifc& inner_;
};

template <class T>
void write_item(out_stream_ifc& out, const T& value) {
  if constexpr (std::is_same_v<T, std::monostate>) {
  } else if constexpr (std::is_same_v<T, settings_lite::WStringList> || std::is_same_v<T, settings_lite::Blob>) {
    SerializeSeqContainer(out, value);
  } else {
    Serialize(out, value);
  }
}

template <class T>
void read_item(in_stream_ifc& in, T& value) {
  rest_of_stream rest(in);
  if constexpr (std::is_same_v<T, std::monostate>) {
  } else if constexpr (std::is_same_v<T, bool>) {
    // Copying another byte than 0 or 1 into a bool is undefined: any other byte reads as true.
    std::uint8_t byte = 0;
    Deserialize(rest, byte);
    value = byte != 0;
  } else if constexpr (std::is_same_v<T, settings_lite::WStringList> || std::is_same_v<T, settings_lite::Blob>) {
    DeserializeSeqContainer(rest, value);
  } else {
    Deserialize(rest, value);
  }
}

template <std::size_t I>
void read_alternative(in_stream_ifc& in, settings_lite::ValueVariant& value) {
  std::variant_alternative_t<I, settings_lite::ValueVariant> held{};
  read_item(in, held);
  value.emplace<I>(std::move(held));
}

}  // namespace

void SerializeVariant(out_stream_ifc& out, const settings_lite::ValueVariant& value) {
  if (value.valueless_by_exception()) throw exceptions::error(87, "trying to serialize a valueless variant");
  Serialize(out, static_cast<std::uint32_t>(value.index()));
  std::visit([&](const auto& held) { write_item(out, held); }, value);
}

void DeserializeVariant(in_stream_ifc& in, settings_lite::ValueVariant& value) {
  std::uint32_t index = 0;
  Deserialize(in, index);
  if (index >= std::variant_size_v<settings_lite::ValueVariant>) {
    throw exceptions::error(13, "variant index out of range when deserializing");
  }
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((index == I ? read_alternative<I>(in, value) : void()), ...);
  }(std::make_index_sequence<std::variant_size_v<settings_lite::ValueVariant>>{});
}

}  // namespace plx::serialization

namespace plx::settings {

namespace {

using serialization::in_stream_ifc;
using serialization::out_stream_ifc;

// One writer and one reader per field kind, so that each record lists its fields once in each direction.
void write_field(out_stream_ifc& out, const settings_lite::ValueVariant& value) {
  serialization::SerializeVariant(out, value);
}
template <class T>
void write_field(out_stream_ifc& out, const T& value) {
  serialization::write_item(out, value);
}
void read_field(in_stream_ifc& in, settings_lite::ValueVariant& value) {
  serialization::DeserializeVariant(in, value);
}
template <class T>
void read_field(in_stream_ifc& in, T& value) {
  serialization::read_item(in, value);
}

template <class... Fields>
void write_fields(out_stream_ifc& out, const Fields&... fields) {
  (write_field(out, fields), ...);
}
// Into a fresh record that replaces the target only once every field was read.
template <class Record, class... Members>
void read_fields(in_stream_ifc& in, Record& record, Members Record::*... members) {
  Record result{};
  (read_field(in, result.*members), ...);
  record = std::move(result);
}

}  // namespace

void Serialize(out_stream_ifc&, const EmptyEventTuple&) {}
void Deserialize(in_stream_ifc&, EmptyEventTuple&) {}

void Serialize(out_stream_ifc& out, const AnnounceTuple& payload) { write_fields(out, std::get<0>(payload)); }
void Deserialize(in_stream_ifc& in, AnnounceTuple& payload) {
  AnnounceTuple result;
  read_field(in, std::get<0>(result));
  payload = std::move(result);
}

void Serialize(out_stream_ifc& out, const ChangeValueTuple& payload) {
  write_fields(out, std::get<0>(payload), std::get<1>(payload));
}
void Deserialize(in_stream_ifc& in, ChangeValueTuple& payload) {
  ChangeValueTuple result;
  read_field(in, std::get<0>(result));
  read_field(in, std::get<1>(result));
  payload = std::move(result);
}

void Serialize(out_stream_ifc& out, const GetPropertyOrDefaultInput& record) { write_fields(out, record.path); }
void Deserialize(in_stream_ifc& in, GetPropertyOrDefaultInput& record) {
  read_fields(in, record, &GetPropertyOrDefaultInput::path);
}

void Serialize(out_stream_ifc& out, const GetPropertyOrDefaultInt32Output& record) {
  write_fields(out, record.value, record.error_code);
}
void Deserialize(in_stream_ifc& in, GetPropertyOrDefaultInt32Output& record) {
  read_fields(in, record, &GetPropertyOrDefaultInt32Output::value, &GetPropertyOrDefaultInt32Output::error_code);
}

void Serialize(out_stream_ifc& out, const GetPropertyOrDefaultInt64Output& record) {
  write_fields(out, record.value, record.error_code);
}
void Deserialize(in_stream_ifc& in, GetPropertyOrDefaultInt64Output& record) {
  read_fields(in, record, &GetPropertyOrDefaultInt64Output::value, &GetPropertyOrDefaultInt64Output::error_code);
}

void Serialize(out_stream_ifc& out, const GetPropertyOrDefaultStringOutput& record) {
  write_fields(out, record.value, record.error_code);
}
void Deserialize(in_stream_ifc& in, GetPropertyOrDefaultStringOutput& record) {
  read_fields(in, record, &GetPropertyOrDefaultStringOutput::value, &GetPropertyOrDefaultStringOutput::error_code);
}

void Serialize(out_stream_ifc& out, const GetPropertyOrDefaultStringVectorOutput& record) {
  write_fields(out, record.value, record.error_code);
}
void Deserialize(in_stream_ifc& in, GetPropertyOrDefaultStringVectorOutput& record) {
  read_fields(in, record, &GetPropertyOrDefaultStringVectorOutput::value,
              &GetPropertyOrDefaultStringVectorOutput::error_code);
}

void Serialize(out_stream_ifc& out, const GetPropertyOrDefaultBlobOutput& record) {
  write_fields(out, record.value, record.error_code);
}
void Deserialize(in_stream_ifc& in, GetPropertyOrDefaultBlobOutput& record) {
  read_fields(in, record, &GetPropertyOrDefaultBlobOutput::value, &GetPropertyOrDefaultBlobOutput::error_code);
}

void Serialize(out_stream_ifc& out, const SetPropertyInput& record) { write_fields(out, record.path, record.value); }
void Deserialize(in_stream_ifc& in, SetPropertyInput& record) {
  read_fields(in, record, &SetPropertyInput::path, &SetPropertyInput::value);
}

void Serialize(out_stream_ifc& out, const PropertyPathInput& record) { write_fields(out, record.path); }
void Deserialize(in_stream_ifc& in, PropertyPathInput& record) { read_fields(in, record, &PropertyPathInput::path); }

void Serialize(out_stream_ifc& out, const SettingsErrorCodeOutput& record) { write_fields(out, record.error_code); }
void Deserialize(in_stream_ifc& in, SettingsErrorCodeOutput& record) {
  read_fields(in, record, &SettingsErrorCodeOutput::error_code);
}

void Serialize(out_stream_ifc& out, const EnumeratePropertiesOutput& record) {
  write_fields(out, record.paths, record.error_code);
}
void Deserialize(in_stream_ifc& in, EnumeratePropertiesOutput& record) {
  read_fields(in, record, &EnumeratePropertiesOutput::paths, &EnumeratePropertiesOutput::error_code);
}

}  // namespace plx::settings
