#include "framework/settings/src/property/event_payloads.h"

#include <mutex>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/bin_serialization_module.h"
#include "framework/serialization/binary_encodings.h"
#include "framework/serialization/blob_streams.h"
#include "framework/serialization/module_type_registrations.h"

namespace plx::settings {

namespace {

using serialization::blob;
using serialization::in_blob_ref_stream;
using serialization::out_blob_stream;

void write_value(serialization::out_stream_ifc& out, const settings_lite::ValueVariant& value) {
  if (value.valueless_by_exception()) throw exceptions::error(87, "trying to serialize a valueless variant");
  serialization::Serialize(out, static_cast<std::uint32_t>(value.index()));
  std::visit(
      [&](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
        } else if constexpr (std::is_same_v<T, settings_lite::WStringList> || std::is_same_v<T, settings_lite::Blob>) {
          serialization::SerializeSeqContainer(out, held);
        } else {
          serialization::Serialize(out, held);
        }
      },
      value);
}

template <std::size_t I>
void read_alternative(serialization::in_stream_ifc& in, settings_lite::ValueVariant& value) {
  using T = std::variant_alternative_t<I, settings_lite::ValueVariant>;
  T held{};
  if constexpr (std::is_same_v<T, std::monostate>) {
  } else if constexpr (std::is_same_v<T, settings_lite::WStringList> || std::is_same_v<T, settings_lite::Blob>) {
    serialization::DeserializeSeqContainer(in, held);
  } else {
    serialization::Deserialize(in, held);
  }
  value.emplace<I>(std::move(held));
}

void read_value(serialization::in_stream_ifc& in, settings_lite::ValueVariant& value) {
  std::uint32_t index = 0;
  serialization::Deserialize(in, index);
  if (index >= std::variant_size_v<settings_lite::ValueVariant>) {
    throw exceptions::error(13, "variant index out of range when deserializing");
  }
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((index == I ? read_alternative<I>(in, value) : void()), ...);
  }(std::make_index_sequence<std::variant_size_v<settings_lite::ValueVariant>>{});
}

class empty_event_data final : public serialization::ConcreteData<EmptyEventTuple> {
 protected:
  void Serialize(const EmptyEventTuple&, blob& form) const override { form.clear(); }
  void Deserialize(EmptyEventTuple&, const blob&) const override {}
};

class announce_data final : public serialization::ConcreteData<AnnounceTuple> {
 protected:
  void Serialize(const AnnounceTuple& value, blob& form) const override {
    out_blob_stream out;
    serialization::SerializeSeqContainer(out, std::get<0>(value));
    form = out.TakeBlob();
  }
  void Deserialize(AnnounceTuple& value, const blob& form) const override {
    in_blob_ref_stream in(form);
    serialization::DeserializeSeqContainer(in, std::get<0>(value));
  }
};

class change_value_data final : public serialization::ConcreteData<ChangeValueTuple> {
 protected:
  void Serialize(const ChangeValueTuple& value, blob& form) const override {
    out_blob_stream out;
    serialization::Serialize(out, std::get<0>(value));
    write_value(out, std::get<1>(value));
    form = out.TakeBlob();
  }
  void Deserialize(ChangeValueTuple& value, const blob& form) const override {
    in_blob_ref_stream in(form);
    serialization::Deserialize(in, std::get<0>(value));
    read_value(in, std::get<1>(value));
  }
};

template <class Holder>
void register_holder(tasklib::registrations& list, serialization::IBinSerializationModule& module, const char* name) {
  list.add(module.RegisterDataType(
      name, [](const std::string&) -> std::shared_ptr<serialization::IData> { return std::make_shared<Holder>(); }));
}

template <class Holder>
std::shared_ptr<serialization::IDataHolder> make(const char* name, typename Holder::value_type value) {
  EnsureEventPayloadsRegistered();
  std::shared_ptr<serialization::IDataHolder> holder = serialization::BinSerialization()->CreateData(name);
  auto* data = holder ? serialization::DataAs<serialization::ConcreteData<typename Holder::value_type>>(*holder)
                      : nullptr;
  if (!data) return nullptr;
  data->SetValue(std::move(value));
  return holder;
}

template <class T>
const T* read(const std::shared_ptr<const serialization::IDataHolder>& holder) {
  if (!holder) return nullptr;
  auto* data = serialization::DataAs<serialization::ConcreteData<T>>(*holder);
  return data ? &data->Value() : nullptr;
}

}  // namespace

void EnsureEventPayloadsRegistered() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    tasklib::registrations& list = serialization::ModuleTypeRegistrations();
    const auto module = serialization::BinSerialization();
    register_holder<empty_event_data>(list, *module, k_empty_event_type);
    register_holder<announce_data>(list, *module, k_announce_type);
    register_holder<change_value_data>(list, *module, k_change_value_type);
  });
}

std::shared_ptr<serialization::IDataHolder> MakeEmptyEventPayload() {
  return make<empty_event_data>(k_empty_event_type, {});
}

std::shared_ptr<serialization::IDataHolder> MakeAnnouncePayload(const settings_lite::WStringList& paths) {
  return make<announce_data>(k_announce_type, AnnounceTuple{paths});
}

std::shared_ptr<serialization::IDataHolder> MakeChangeValuePayload(const std::wstring& path,
                                                                   const settings_lite::Value& value) {
  return make<change_value_data>(k_change_value_type, ChangeValueTuple{path, value.value});
}

const AnnounceTuple* ReadAnnouncePayload(const std::shared_ptr<const serialization::IDataHolder>& holder) {
  return read<AnnounceTuple>(holder);
}

const ChangeValueTuple* ReadChangeValuePayload(const std::shared_ptr<const serialization::IDataHolder>& holder) {
  return read<ChangeValueTuple>(holder);
}

}  // namespace plx::settings
