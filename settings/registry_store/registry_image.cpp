#include "settings/registry_store/registry_image.h"

#include <type_traits>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"

namespace plx::settings_accessor {

namespace {

template <class T>
std::vector<std::uint8_t> little_endian(T number) {
  std::vector<std::uint8_t> bytes(sizeof(T));
  auto bits = static_cast<std::make_unsigned_t<T>>(number);
  for (std::size_t i = 0; i < sizeof(T); ++i, bits = static_cast<decltype(bits)>(bits >> 8)) bytes[i] = bits & 0xFF;
  return bytes;
}

// The registry functions take text as the program's own wide characters, sized with sizeof(wchar_t).
void append_text(std::vector<std::uint8_t>& bytes, std::wstring_view text) {
  const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
  bytes.insert(bytes.end(), first, first + text.size() * sizeof(wchar_t));
  bytes.insert(bytes.end(), sizeof(wchar_t), 0);
}

std::vector<std::uint8_t> terminated_text(std::wstring_view text) {
  std::vector<std::uint8_t> bytes;
  append_text(bytes, text);
  return bytes;
}

}  // namespace

registry_image ToRegistryImage(const settings_lite::Value& value, bool narrow_as_wide) {
  return std::visit(
      [narrow_as_wide](const auto& content) -> registry_image {
        using C = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<C, std::monostate>) {
          throw exceptions::error(50, "settings_lite cannot write std::monostate to registry");
        } else if constexpr (std::is_same_v<C, bool>) {
          return {REG_DWORD, little_endian<std::uint32_t>(content ? 1 : 0)};
        } else if constexpr (std::is_same_v<C, std::int32_t> || std::is_same_v<C, std::uint32_t>) {
          return {REG_DWORD, little_endian(content)};
        } else if constexpr (std::is_same_v<C, std::int64_t> || std::is_same_v<C, std::uint64_t>) {
          return {REG_QWORD, little_endian(content)};
        } else if constexpr (std::is_same_v<C, std::string>) {
          if (!narrow_as_wide) throw exceptions::error(50, "settings_lite cannot write ANSI strings to registry");
          return {REG_SZ, terminated_text(strings::FromUtf8(content.data(), content.size()))};
        } else if constexpr (std::is_same_v<C, std::wstring>) {
          return {REG_SZ, terminated_text(content)};
        } else if constexpr (std::is_same_v<C, settings_lite::WStringList>) {
          std::vector<std::uint8_t> bytes;
          if (content.empty()) return {REG_MULTI_SZ, bytes};
          for (const std::wstring& item : content) append_text(bytes, item);
          bytes.insert(bytes.end(), sizeof(wchar_t), 0);
          return {REG_MULTI_SZ, bytes};
        } else {
          return {REG_BINARY, content};
        }
      },
      value.value);
}

}  // namespace plx::settings_accessor
