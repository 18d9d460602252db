#include "routing/module/routing_parameter_bytes.h"

#include <cstring>
#include <string>

#include "framework/exceptions/exceptions.h"

namespace plx::event_routing::impl {

namespace {

template <class T>
void append(std::vector<std::uint8_t>& out, T value) {
  std::uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));  // little-endian, as every number of the form
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

void append_text(std::vector<std::uint8_t>& out, const std::string& text) {
  append(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

[[noreturn]] void refuse() { throw exceptions::error(-1, "Invalid binary event routing data"); }

class reader {
 public:
  reader(const std::uint8_t* bytes, std::size_t count) : next_(bytes), left_(count) {}
  bool done() const { return left_ == 0; }
  void need(std::size_t count) const {
    if (left_ < count) refuse();
  }
  template <class T>
  T number() {
    need(sizeof(T));
    T value;
    std::memcpy(&value, next_, sizeof(T));
    skip(sizeof(T));
    return value;
  }
  // Checked against the bytes left before anything is sized for it.
  std::string text(std::uint32_t length) {
    need(length);
    std::string value(reinterpret_cast<const char*>(next_), length);
    skip(length);
    return value;
  }

 private:
  void skip(std::size_t count) {
    next_ += count;
    left_ -= count;
  }
  const std::uint8_t* next_;
  std::size_t left_;
};

}  // namespace

std::vector<std::uint8_t> SerializeRoutingParameters(const routing_parameters& parameters) {
  std::size_t size = 0;
  for (const auto& [name, value] : parameters) size += 4 + name.size() + 8 + 4 + value.textValue.size();
  std::vector<std::uint8_t> out;
  out.reserve(size);
  for (const auto& [name, value] : parameters) {
    append_text(out, name);
    append(out, value.numValue);
    append_text(out, value.textValue);
  }
  return out;
}

routing_parameters DeserializeRoutingParameters(const std::uint8_t* bytes, std::size_t count) {
  routing_parameters parameters;
  reader in(bytes, count);
  while (!in.done()) {
    const auto name_length = in.number<std::uint32_t>();
    std::string name = in.text(name_length);
    in.need(12);
    routing_parameter_value value;
    value.numValue = in.number<std::int64_t>();
    const auto text_length = in.number<std::uint32_t>();
    value.textValue = in.text(text_length);
    parameters[std::move(name)] = std::move(value);
  }
  return parameters;
}

}  // namespace plx::event_routing::impl
