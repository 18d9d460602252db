#include "routing/rpc/data/transport_types.h"

#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_values.h"
#include "framework/serialization/json/utf8_validation.h"
#include "framework/serialization/register_type.h"

namespace plx::event_routing::rpc {

namespace {

// The first string or member name of `value` that is not valid UTF-8, walked without recursion. JSON text is
// UTF-8 and its escapes name code points, so such a string has no JSON form: the writer would turn its bytes
// into other characters.
std::optional<std::string> FirstNonUtf8String(const Json::Value& value) {
  const auto invalid = [](const char* begin, const char* end) {
    return serialization::detail::first_invalid_utf8(std::string_view(begin, end - begin)) != std::string_view::npos;
  };
  std::vector<const Json::Value*> pending{&value};
  while (!pending.empty()) {
    const Json::Value& at = *pending.back();
    pending.pop_back();
    const char* begin = nullptr;
    const char* end = nullptr;
    if (at.isString() && at.getString(&begin, &end) && invalid(begin, end)) return std::string(begin, end);
    if (!at.isArray() && !at.isObject()) continue;
    for (auto it = at.begin(); it != at.end(); ++it) {
      if (at.isObject()) {
        end = nullptr;
        begin = it.memberName(&end);
        if (invalid(begin, end)) return std::string(begin, end);
      }
      pending.push_back(&*it);
    }
  }
  return std::nullopt;
}

}  // namespace

void WriteJsonValue(const Json::Value& value, serialization::out_stream_ifc& out) {
  if (const auto bad = FirstNonUtf8String(value)) {
    throw exceptions::error(exceptions::error_formatted, "Cannot write JSON data: the string \"{}\" is not UTF-8",
                            serialization::detail::printable_bytes(*bad));
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  serialization::Serialize(out, Json::writeString(builder, value));
}

Json::Value ReadJsonValue(serialization::in_stream_ifc& in) {
  std::string text;
  serialization::Deserialize(in, text);
  Json::Value value;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
    throw exceptions::error(exceptions::error_formatted, "Invalid JSON data: {}\nOriginal string: {}", errors, text);
  }
  // Raw bytes that are not UTF-8 and escapes of lone surrogates both give strings that cannot be written again.
  if (const auto bad = FirstNonUtf8String(value)) {
    throw exceptions::error(exceptions::error_formatted,
                            "Invalid JSON data: the string \"{}\" is not UTF-8\nOriginal string: {}", serialization::detail::printable_bytes(*bad),
                            serialization::detail::printable_bytes(text));
  }
  return value;
}

void Serialize(serialization::out_stream_ifc& out, const TypedBytes& value) {
  serialization::Serialize(out, value.type_name);
  serialization::SerializeSeqContainer(out, value.bytes);
}

void Deserialize(serialization::in_stream_ifc& in, TypedBytes& value) {
  serialization::Deserialize(in, value.type_name);
  serialization::DeserializeSeqContainer(in, value.bytes);
}

void ToJson(Json::Value& out, const TypedBytes& value) {
  serialization::ToJson(out, std::tuple<std::string, std::vector<unsigned char>>(value.type_name, value.bytes));
}

void FromJson(const Json::Value& json, TypedBytes& value) {
  std::tuple<std::string, std::vector<unsigned char>> read;
  serialization::FromJson(json, read);
  value.type_name = std::move(std::get<0>(read));
  value.bytes = std::move(std::get<1>(read));
}

void Serialize(serialization::out_stream_ifc& out, const JsonResult& value) { WriteJsonValue(value.value, out); }

void Deserialize(serialization::in_stream_ifc& in, JsonResult& value) { value.value = ReadJsonValue(in); }

void ToJson(Json::Value& out, const JsonResult& value) {
  out = Json::Value(Json::arrayValue);
  out.append(value.value);
  Json::Value ignored(Json::arrayValue);
  ignored.append(Json::Value());
  ignored.append(Json::Value());
  out.append(ignored);
}

void FromJson(const Json::Value& json, JsonResult& value) {
  if (!json.isArray()) throw exceptions::error("plx::serialization::FromJson: Array value expected.");
  if (json.size() != 2) throw exceptions::error("plx::serialization::FromJson: Array size should be exactly 2.");
  const Json::Value& ignored = json[1];
  // The ignored elements take any value, but there must be two of them.
  if (!ignored.isArray()) throw exceptions::error("plx::serialization::FromJson: Array value expected.");
  if (ignored.size() != 2) {
    throw exceptions::error(static_cast<int>(ignored.size()),
                            "plx::serialization::FromJson: Array size is not he same as tuple size.");
  }
  value.value = json[0];
}

void RegisterTransportTypes(tasklib::registrations& list) {
  const auto module = serialization::BinSerialization();
  serialization::serialization_traits_impl::register_type<TypedBytes>(list, *module);
  serialization::serialization_traits_impl::register_type<JsonResult>(list, *module);
}

}  // namespace plx::event_routing::rpc
