#include "framework/serialization/json/json_data.h"

#include <algorithm>
#include <atomic>
#include <string_view>

#include <fmt/format.h>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/module_type_registrations.h"
#include "framework/serialization/register_type.h"
#include "framework/serialization/json/utf8_validation.h"

namespace plx::serialization {

namespace {

// Bytes quoted on each side of the place where the input failed.
constexpr std::size_t k_excerpt_radius = 32;

// The input around `offset`, printable ASCII as it is and every other byte as \xNN, "..." where cut.
std::string excerpt(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::size_t begin = offset > k_excerpt_radius ? offset - k_excerpt_radius : 0;
  const std::size_t end = std::min(text.size(), offset + k_excerpt_radius);
  std::string out = begin > 0 ? "..." : "";
  out += detail::printable_bytes(text.substr(begin, end - begin));
  if (end < text.size()) out += "...";
  return out;
}

[[noreturn]] void invalid_json(const std::string& errors, std::string_view text, std::size_t offset) {
  throw exceptions::error(exceptions::error_formatted, "Invalid JSON data: {}\nOriginal string: {}", errors,
                          excerpt(text, offset));
}

std::atomic<bool> json_registered{false};

}  // namespace

void json_data_t::Serialize(const Json::Value& value, blob& form) const {
  const std::string text = Json::FastWriter().write(value);
  form.assign(text.begin(), text.end());
}

void json_data_t::Deserialize(Json::Value& value, const blob& form) const {
  const std::string_view text(reinterpret_cast<const char*>(form.data()), form.size());
  // JSON text is UTF-8; the reader would take any bytes into its strings.
  if (const std::size_t bad = detail::first_invalid_utf8(text); bad != std::string_view::npos) {
    invalid_json(fmt::format("* Byte {}\n  Invalid UTF-8 sequence\n", bad), text, bad);
  }
  Json::Reader reader;
  Json::Value parsed;
  bool parsed_ok = false;
  try {
    parsed_ok = reader.parse(text.data(), text.data() + text.size(), parsed, false);
  } catch (const Json::Exception& e) {
    // Nesting deeper than the reader's limit ends the parse with an exception, without a position.
    invalid_json(fmt::format("* {}\n", e.what()), text, 0);
  }
  if (!parsed_ok) {
    const auto errors = reader.getStructuredErrors();
    const std::size_t at = errors.empty() ? 0 : static_cast<std::size_t>(errors.front().offset_start);
    invalid_json(reader.getFormattedErrorMessages(), text, at);
  }
  value = std::move(parsed);
}

Json::Value* CreateJsonData(std::shared_ptr<IDataHolder>& holder) {
  holder = BinSerialization()->CreateData(json_data_t::registered_name);
  if (!holder) return nullptr;
  json_data_t* data = DataAs<json_data_t>(*holder);
  return data ? data->PrepareForWriting() : nullptr;
}

void EnsureJsonDataTypeRegistered() {
  if (json_registered.load()) return;
  serialization_traits_impl::register_type<Json::Value>(ModuleTypeRegistrations(), *BinSerialization());
  json_registered.store(true);
}

namespace impl {

const Json::Value* AccessJsonData(const std::shared_ptr<const IDataHolder>& holder) {
  if (!holder) return nullptr;
  json_data_t* data = DataAs<json_data_t>(*holder);
  return data ? &data->Value() : nullptr;
}

Json::Value JsonDataToJson(const std::shared_ptr<const IDataHolder>& holder) {
  const Json::Value* value = AccessJsonData(holder);
  return value ? *value : Json::Value();
}

std::shared_ptr<IDataHolder> JsonDataFromJson(const Json::Value& data) {
  std::shared_ptr<IDataHolder> holder;
  Json::Value* value = CreateJsonData(holder);
  if (!value) return nullptr;
  *value = data;
  return holder;
}

}  // namespace impl

}  // namespace plx::serialization
