// The settings value: one of ten kinds (nothing, bool, four integer widths, narrow UTF-8 text, wide text, a
// list of wide texts, bytes) and the `isDefault` marker that tells a value taken from the defaults from one
// read from a store. The kind numbers are those every serialised form records.
//
// Conversions between kinds follow fixed rules (texts parse as base-10 numbers, lists have an escaped text
// form and a byte form, blobs read as little-endian numbers or UTF-16LE text); every failure throws
// plx::exceptions::error, with code 1804 for a conversion that does not exist. A value that holds nothing
// because an assignment failed part-way counts as empty when compared.
//
// Threading: a plain value without locks; one thread at a time per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace plx::settings_lite {

using Blob = std::vector<std::uint8_t>;
using WStringList = std::vector<std::wstring>;
using ValueVariant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, std::uint32_t, std::uint64_t,
                                  std::string, std::wstring, WStringList, Blob>;

enum ValueKind : std::size_t {
  EmptyKind = 0,
  BoolKind = 1,
  Int32Kind = 2,
  Int64Kind = 3,
  UInt32Kind = 4,
  UInt64Kind = 5,
  StringKind = 6,
  WStringKind = 7,
  WStringListKind = 8,
  BlobKind = 9,
};

class Value {
 public:
  Value() = default;
  Value(std::monostate) {}  // NOLINT: every content type converts
  Value(bool content) : value(content) {}  // NOLINT
  Value(std::int32_t content) : value(content) {}  // NOLINT
  Value(std::int64_t content) : value(content) {}  // NOLINT
  Value(std::uint32_t content) : value(content) {}  // NOLINT
  Value(std::uint64_t content) : value(content) {}  // NOLINT
  Value(std::string content) : value(std::move(content)) {}  // NOLINT
  Value(const char* content) : value(std::string(content)) {}  // NOLINT
  Value(std::wstring content) : value(std::move(content)) {}  // NOLINT
  Value(const wchar_t* content) : value(std::wstring(content)) {}  // NOLINT
  Value(WStringList content) : value(std::move(content)) {}  // NOLINT
  Value(Blob content) : value(std::move(content)) {}  // NOLINT

  // The alternative index; EmptyKind for a value that holds nothing after a failed assignment.
  std::size_t Kind() const noexcept { return value.valueless_by_exception() ? EmptyKind : value.index(); }
  bool IsEmpty() const noexcept { return Kind() == EmptyKind; }

  bool ToBool() const;
  std::int32_t ToInt32() const;
  std::int64_t ToInt64() const;
  std::uint32_t ToUInt32() const;
  std::uint64_t ToUInt64() const;
  std::string ToString() const;
  std::wstring ToWString() const;
  WStringList ToWStringList() const;
  Blob ToBlob() const;

  // `other` converted to this value's kind equals this value; a failed conversion is a difference. An empty
  // value equals only an empty one. The marker is not compared.
  bool Equals(const Value& other) const;

  // The held content of type T; error "value doesn't contain required type {}" for another kind.
  template <class T>
  const T& GetAs() const {
    if (const T* held = std::get_if<T>(&value)) return *held;
    throw_wrong_type(ValueVariant(std::in_place_type<T>).index());
  }

  ValueVariant value;
  bool isDefault = false;

 private:
  [[noreturn]] static void throw_wrong_type(std::size_t kind);
};

// `value` converted to `kind` (returned as it is when it already has that kind); the errors of the To
// functions, 1804 for the empty kind.
Value ConvertValue(const Value& value, std::size_t kind);

// `value` as T by the To functions: int32, int64, wide string, list of wide strings or blob.
template <class T>
T ConvertedTo(const Value& value) {
  if constexpr (std::is_same_v<T, std::int32_t>) {
    return value.ToInt32();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return value.ToInt64();
  } else if constexpr (std::is_same_v<T, std::wstring>) {
    return value.ToWString();
  } else if constexpr (std::is_same_v<T, WStringList>) {
    return value.ToWStringList();
  } else {
    static_assert(std::is_same_v<T, Blob>);
    return value.ToBlob();
  }
}

// The label of a kind: "empty", "bool", "int32_t", ..., "blob"; "valueless" outside 0 to 9.
const char* KindLabel(std::size_t kind) noexcept;

}  // namespace plx::settings_lite
