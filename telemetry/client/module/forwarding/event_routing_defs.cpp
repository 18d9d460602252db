/*
 * Turns telemetry events and flush requests into data the event bus can carry, and back. The
 * sending side gets a holder from MakeData, which registers the types first, and fills it, for
 * events through FromEvent; the receiving side reads the payload and rebuilds the event with
 * ToEvent. Each Serialize writes its fields in the order its Deserialize reads them, so the two
 * must change together. The flush-all argument also has a JSON form, which ReadFlushAllArgument
 * accepts next to the binary one.
 */
#include "telemetry/client/module/forwarding/event_routing_defs.h"

#include <atomic>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_adapters.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/module_type_registrations.h"
#include "framework/serialization/register_type.h"
#include "routing/client/client.h"

namespace plx::tolbin_client::event_routing_defs {

namespace {

using serialization::in_stream_ifc;
using serialization::out_stream_ifc;

constexpr const char* k_container_size = "plx::serialization::DeserializeSeqContainer: Invalid container size: ";
constexpr const char* k_string_size = "plx::serialization::Deserialize: Invalid string size: ";

// A count checked against the bytes left (each counted element takes at least one byte).
std::uint32_t ReadCount(in_stream_ifc& in, const char* error_prefix) {
  std::uint32_t count = 0;
  serialization::Deserialize(in, count);
  // Throwing here comes before the caller allocates: a count of 1000 with 10 bytes left ends the
  // read at once.
  if (count > in.Remaining()) throw exceptions::error(exceptions::error_formatted, "{}{}", error_prefix, count);
  return count;
}

void ReadText(in_stream_ifc& in, std::wstring& value) {
  const std::uint32_t units = ReadCount(in, k_string_size);
  // The count is in UTF-16 units while the check compares it with bytes, so the buffer is at most
  // twice the bytes left. Three units are read as 6 bytes.
  serialization::blob image(std::size_t{units} * 2);
  in.Read(image.data(), image.size());
  value = platform::from_utf16le(image);
}

// The one-bool tuple as its single byte.
class flush_all_data final : public serialization::ConcreteData<FlushAllArgument> {
 protected:
  void Serialize(const FlushAllArgument& value, serialization::blob& form) const override {
    form.assign(1, std::get<0>(value) ? 1 : 0);
  }
  void Deserialize(FlushAllArgument& value, const serialization::blob& form) const override {
    if (form.size() != 1) {
      throw exceptions::error(-1, "plx::serialization::SerializableData<class std::tuple<bool> >: Invalid blob size.");
    }
    // Any nonzero byte reads as true, while Serialize writes only 0 or 1.
    value = FlushAllArgument{form[0] != 0};
  }
};

Json::Value FlushAllToJson(const std::shared_ptr<const serialization::IDataHolder>& holder) {
  Json::Value out;
  auto* data = holder ? serialization::DataAs<serialization::ConcreteData<FlushAllArgument>>(*holder) : nullptr;
  // A missing holder or one of another type becomes JSON null, which FlushAllFromJson turns back
  // into a null holder.
  if (!data) return out;
  out = Json::Value(Json::arrayValue);
  out.append(std::get<0>(data->Value()));
  return out;
}

std::shared_ptr<serialization::IDataHolder> FlushAllFromJson(const Json::Value& json) {
  if (json.isNull()) return nullptr;
  // Strict on both shape and type: [true] is accepted, while [], [true, false] and [1] throw.
  if (!json.isArray() || json.size() != 1 || !json[0].isBool()) {
    throw exceptions::error(-1, "plx::serialization::FromJson: Array size is not he same as tuple size.");
  }
  std::shared_ptr<serialization::IDataHolder> holder = serialization::BinSerialization()->CreateData(k_flush_all_type);
  auto* data = holder ? serialization::DataAs<serialization::ConcreteData<FlushAllArgument>>(*holder) : nullptr;
  if (!data) return nullptr;
  data->SetValue(FlushAllArgument{json[0].asBool()});
  return holder;
}

std::atomic<bool> registered{false};

}  // namespace

// A parameter has no length of its own; its end follows from the two text counts, so a field added
// on one side only would shift everything read after it.
void Serialize(out_stream_ifc& out, const SerParam& value) {
  serialization::Serialize(out, value.key);
  serialization::Serialize(out, value.kind);
  serialization::Serialize(out, value.text);
  serialization::Serialize(out, value.number);
}

void Deserialize(in_stream_ifc& in, SerParam& value) {
  ReadText(in, value.key);
  serialization::Deserialize(in, value.kind);
  ReadText(in, value.text);
  serialization::Deserialize(in, value.number);
}

void Serialize(out_stream_ifc& out, const SendEventSerData& value) {
  serialization::Serialize(out, value.product);
  serialization::Serialize(out, value.user);
  serialization::SerializeSeqContainer(out, value.type);
  serialization::Serialize(out, value.time);
  serialization::Serialize(out, value.blob_type);
  serialization::SerializeSeqContainer(out, value.blob);
  serialization::SerializeLength(out, value.params.size());
  for (const SerParam& param : value.params) Serialize(out, param);
  serialization::Serialize(out, value.record_format);
  serialization::Serialize(out, value.record_data_mask);
}

void Deserialize(in_stream_ifc& in, SendEventSerData& value) {
  // Reading goes into a local that is moved out only at the end, so a throw halfway leaves the
  // caller's value unchanged.
  SendEventSerData read;
  serialization::Deserialize(in, read.product);
  serialization::Deserialize(in, read.user);
  // The count is of elements, not bytes: 3 means three u32 numbers, 12 bytes. The check against
  // the bytes left therefore limits the allocation, and a list cut short is left to the element
  // reads.
  read.type.resize(ReadCount(in, k_container_size));
  for (std::uint32_t& number : read.type) serialization::Deserialize(in, number);
  serialization::Deserialize(in, read.time);
  serialization::Deserialize(in, read.blob_type);
  // Elements are single bytes here, so the count check alone guarantees that the whole blob is
  // present before it is read.
  read.blob.resize(ReadCount(in, k_container_size));
  in.Read(read.blob.data(), read.blob.size());
  read.params.resize(ReadCount(in, k_container_size));
  for (SerParam& param : read.params) Deserialize(in, param);
  serialization::Deserialize(in, read.record_format);
  serialization::Deserialize(in, read.record_data_mask);
  value = std::move(read);
}

void Serialize(out_stream_ifc& out, const FlushSerData& value) { serialization::Serialize(out, value.product); }
void Deserialize(in_stream_ifc& in, FlushSerData& value) { serialization::Deserialize(in, value.product); }

void EnsureTypesRegistered() {
  if (registered.load()) return;
  tasklib::registrations& list = serialization::ModuleTypeRegistrations();
  const auto module = serialization::BinSerialization();
  serialization::serialization_traits_impl::register_type<SendEventSerData>(list, *module);
  serialization::serialization_traits_impl::register_type<FlushSerData>(list, *module);
  list.add(module->RegisterDataType(k_flush_all_type, [](const std::string&) -> std::shared_ptr<serialization::IData> {
    return std::make_shared<flush_all_data>();
  }));
  // Comes after the binary registration because FlushAllFromJson creates its holder through that
  // type name.
  list.add(serialization::JsonConversion()->RegisterJsonConversion(k_flush_all_type, &FlushAllToJson,
                                                                   &FlushAllFromJson));
  // Set last, so a thread that sees true finds all registrations done, and an exception above
  // leaves the flag false for the next call.
  registered.store(true);
}

// Registers the types on demand, so senders need no setup call. The caller's holder owns the data
// behind the returned pointer: keep the holder, fill the value through the pointer, then send the
// holder.
template <class T>
T* MakeData(const std::string& path, std::shared_ptr<serialization::IDataHolder>& holder) {
  EnsureTypesRegistered();
  const char* name = serialization::readable_type_name<T>::value;
  holder = serialization::BinSerialization()->CreateData(name);
  auto* data = holder ? serialization::DataAs<serialization::ConcreteData<T>>(*holder) : nullptr;
  if (!data) throw event_routing::data_type_not_registered("Event", path, {}, name);
  return data->PrepareForWriting();
}

// The template body is visible only here, so each payload type used elsewhere needs its
// instantiation in this list; another T would compile there and fail to link.
template SendEventSerData* MakeData<SendEventSerData>(const std::string&, std::shared_ptr<serialization::IDataHolder>&);
template FlushSerData* MakeData<FlushSerData>(const std::string&, std::shared_ptr<serialization::IDataHolder>&);
template FlushAllArgument* MakeData<FlushAllArgument>(const std::string&, std::shared_ptr<serialization::IDataHolder>&);

SendEventSerData FromEvent(std::int32_t product, std::int32_t user, const ITolbinEvent& event) {
  SendEventSerData data;
  data.product = product;
  data.user = user;
  data.type = event.GetType();
  data.time = event.GetTime();
  data.blob_type = event.GetBlobType();
  data.blob = event.GetBlob();
  // Text and number are both copied whatever the kind; ToEvent picks the one that belongs to it.
  for (const auto& [key, value] : event.GetParams()) data.params.push_back({key, value.kind, value.text, value.number});
  data.record_format = event.GetRecordFormat();
  data.record_data_mask = event.GetRecordDataMask();
  return data;
}

std::shared_ptr<TolbinEvent> ToEvent(const SendEventSerData& data) {
  auto event = std::make_shared<TolbinEvent>();
  event->SetType(data.type);
  event->SetTime(data.time);
  event->SetBlob(data.blob_type, data.blob);
  ParamMap& params = event->GetParams();
  for (const SerParam& param : data.params) {
    // The kind arrives as a plain integer from another process, so it is range-checked before it
    // is stored. One unknown parameter is skipped and the rest of the event survives.
    if (param.kind < ParamValue::None || param.kind > ParamValue::Number) continue;
    ParamValue value;
    value.kind = param.kind;
    // Only the field that fits the kind is taken: a Number parameter that also carries text loses
    // the text, and a None parameter keeps just its key.
    if (param.kind == ParamValue::Text) value.text = param.text;
    if (param.kind == ParamValue::Number) value.number = param.number;
    // emplace does not overwrite, which is what makes the first of two equal keys win.
    params.emplace(param.key, std::move(value));
  }
  event->SetRecordFormat(data.record_format);
  event->SetRecordDataMask(data.record_data_mask);
  return event;
}

std::optional<bool> ReadFlushAllArgument(const std::shared_ptr<const serialization::IDataHolder>& holder,
                                         const event_routing::routing_parameters& parameters) {
  if (!holder) return std::nullopt;
  // The binary form is tried first; only a holder of another type goes through the JSON
  // conversion.
  if (auto* data = serialization::DataAs<serialization::ConcreteData<FlushAllArgument>>(*holder)) {
    return std::get<0>(data->Value());
  }
  Json::Value content;
  const Json::Value* json = serialization::ToJsonValue(holder, content, parameters);
  // Unlike FlushAllFromJson, a wrong shape gives no value instead of an exception, and the caller
  // picks the default.
  if (!json || !json->isArray() || json->size() != 1 || !(*json)[0].isBool()) return std::nullopt;
  return (*json)[0].asBool();
}

}  // namespace plx::tolbin_client::event_routing_defs
