// Typed values with a lazily kept binary form. `IData` is the interface every holder offers across modules;
// `ConcreteData<T>` keeps a value of T and its binary form, each converted from the other on demand under
// the holder's own lock, with a state word of two flags (1: value current, 2: binary form current; 0: no
// data, and every read fails). The concrete holders differ in their encodings and registered names:
// `PodData` (bool, char, float, double, long double), `IntegerData` ("int8" ... "uint64"), the string, wide
// string and byte-vector holders, and `SerializableData<T>` for structures written through the blob streams
// (`unknown_data`, the typed-value frame, among them).
//
// Threading: any thread may read a holder; concurrent readers convert once. A holder is filled by one
// thread before it is shared: setting a value while another thread reads it is not guarded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

#include "framework/exceptions/exceptions.h"
#include "framework/mi/implementations.h"
#include "framework/mi/interfaces.h"
#include "framework/serialization/binary/binary_encodings.h"
#include "framework/serialization/holders/type_names.h"
#include "platform/base/wide.h"
#include "tasks/threading/critical_section.h"

namespace plx::serialization {

class IData : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::serialization::IData";
  static constexpr unsigned interface_version = 3;

  virtual std::string GetTypeName() const = 0;
  virtual bool IsSerializable() const = 0;
  // The current binary form, produced on demand; `*bytes` is never null. Returns the byte count.
  virtual std::size_t GetSerializedData(const std::uint8_t** bytes) = 0;
  // Replaces the binary form; the value is decoded from it when next read.
  virtual void SetSerializedData(const void* bytes, std::size_t count) = 0;
};

namespace detail {
// The address handed out for an empty binary form.
extern const std::uint8_t empty_form;
// "<name>" as a template argument list, with the space before a closing '>' that the names were made with.
std::string template_arguments(const char* name);
}  // namespace detail

template <class T>
class ConcreteData : public mi::Exportable<IData> {
 public:
  using value_type = T;
  enum : std::uint32_t { value_current = 1, form_current = 2 };

  unsigned InterfaceVersion() const override { return IData::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::serialization::ConcreteData"; }
  std::string GetTypeName() const override { return readable_type_name<T>::value; }
  bool IsSerializable() const override { return true; }

  std::size_t GetSerializedData(const std::uint8_t** bytes) override {
    const std::uint32_t state = state_.load();
    if (state == 0) fail("GetSerializedData", "Invalid data.");
    if (!(state & form_current)) {
      if (!IsSerializable()) fail("GetSerializedData", "Not a serializeable data.");
      std::lock_guard guard(lock_);
      if (!(state_.load() & form_current)) {
        form_.clear();
        Serialize(value_, form_);
        state_.fetch_or(form_current);
      }
    }
    *bytes = form_.empty() ? &detail::empty_form : form_.data();
    return form_.size();
  }

  void SetSerializedData(const void* bytes, std::size_t count) override {
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    form_.assign(begin, begin + count);
    state_.exchange(form_current);
  }

  // The value, decoded from the binary form when that is all there is; a decoding error leaves it stale.
  const T& Value() {
    const std::uint32_t state = state_.load();
    if (state == 0) fail("Value", "Invalid data.");
    if (!(state & value_current)) {
      std::lock_guard guard(lock_);
      if (!(state_.load() & value_current)) {
        Deserialize(value_, form_);
        state_.fetch_or(value_current);
      }
    }
    return value_;
  }

  void SetValue(T value) {
    value_ = std::move(value);
    state_.exchange(value_current);
  }

  // The value for a writer that fills it in place: decoded first when only the binary form is current, then
  // the only current form, so the binary form is made again from it when next asked for.
  T* PrepareForWriting() {
    if (state_.load() == form_current) Value();
    state_.exchange(value_current);
    return &value_;
  }

  std::uint32_t State() const { return state_.load(); }

 protected:
  virtual void Serialize(const T& value, blob& form) const = 0;
  virtual void Deserialize(T& value, const blob& form) const = 0;

  [[noreturn]] static void fail(const char* operation, const char* text) {
    throw exceptions::error(exceptions::error_formatted, "plx::serialization::ConcreteData{}::{}: {}",
                            detail::template_arguments(readable_type_name<T>::value), operation, text);
  }

 private:
  threading::critical_section lock_;
  std::atomic<std::uint32_t> state_{0};
  T value_{};
  blob form_;
};

// Fixed-size values as their memory image: "bool", "char", "float", "double", and "long double" as 8 bytes.
template <class T>
class PodData : public ConcreteData<T> {
 protected:
  using wire_type = std::conditional_t<std::is_same_v<T, long double>, double, T>;

  void Serialize(const T& value, blob& form) const override {
    const wire_type wire = static_cast<wire_type>(value);
    form.resize(sizeof wire);
    std::memcpy(form.data(), &wire, sizeof wire);
  }
  void Deserialize(T& value, const blob& form) const override {
    if (form.size() != sizeof(wire_type)) {
      throw exceptions::error(exceptions::error_formatted,
                              "plx::serialization::PodData{}::Deserialize: Invalid blob size.",
                              detail::template_arguments(readable_type_name<T>::value));
    }
    if constexpr (std::is_same_v<T, bool>) {
      value = form[0] != 0;  // any other byte than 0 or 1 is no bool to copy into
    } else {
      wire_type wire;
      std::memcpy(&wire, form.data(), sizeof wire);
      value = static_cast<T>(wire);
    }
  }
};

template <class T>
class IntegerData final : public PodData<T> {
 public:
  std::string GetTypeName() const override { return integer_type_name<T>::value; }
};

class string_data_t final : public ConcreteData<std::string> {
 public:
  static constexpr const char* registered_name = "string";
  std::string GetTypeName() const override { return registered_name; }

 protected:
  void Serialize(const std::string& value, blob& form) const override { form.assign(value.begin(), value.end()); }
  void Deserialize(std::string& value, const blob& form) const override { value.assign(form.begin(), form.end()); }
};

class wstring_data_t final : public ConcreteData<std::wstring> {
 public:
  static constexpr const char* registered_name = "wstring";
  std::string GetTypeName() const override { return registered_name; }

 protected:
  void Serialize(const std::wstring& value, blob& form) const override { form = platform::to_utf16le(value); }
  void Deserialize(std::wstring& value, const blob& form) const override { value = platform::from_utf16le(form); }
};

class blob_data_t final : public ConcreteData<blob> {
 public:
  static constexpr const char* registered_name = "binary";
  std::string GetTypeName() const override { return registered_name; }

 protected:
  void Serialize(const blob& value, blob& form) const override { form = value; }
  void Deserialize(blob& value, const blob& form) const override { value = form; }
};

namespace detail {
// Unqualified, so that a structure's own Serialize and Deserialize are found beside it.
template <class T>
void write_structure(out_stream_ifc& out, const T& value) {
  Serialize(out, value);
}
template <class T>
void read_structure(in_stream_ifc& in, T& value) {
  Deserialize(in, value);
}
}  // namespace detail

// A structure in the layouts of the blob streams; registered under its readable name.
template <class T>
class SerializableData final : public ConcreteData<T> {
 protected:
  void Serialize(const T& value, blob& form) const override {
    out_blob_stream out;
    detail::write_structure(out, value);
    form = out.TakeBlob();
  }
  void Deserialize(T& value, const blob& form) const override {
    in_blob_ref_stream in(form);
    detail::read_structure(in, value);
  }
};

using unknown_data_t = SerializableData<unknown_data>;

// The holder class of each value type; structures default to SerializableData.
template <class T>
struct holder_of {
  using type = SerializableData<T>;
};
template <> struct holder_of<bool> { using type = PodData<bool>; };
template <> struct holder_of<char> { using type = PodData<char>; };
template <> struct holder_of<float> { using type = PodData<float>; };
template <> struct holder_of<double> { using type = PodData<double>; };
template <> struct holder_of<long double> { using type = PodData<long double>; };
template <> struct holder_of<signed char> { using type = IntegerData<signed char>; };
template <> struct holder_of<short> { using type = IntegerData<short>; };
template <> struct holder_of<int> { using type = IntegerData<int>; };
template <> struct holder_of<std::int64_t> { using type = IntegerData<std::int64_t>; };
template <> struct holder_of<unsigned char> { using type = IntegerData<unsigned char>; };
template <> struct holder_of<unsigned short> { using type = IntegerData<unsigned short>; };
template <> struct holder_of<unsigned int> { using type = IntegerData<unsigned int>; };
template <> struct holder_of<std::uint64_t> { using type = IntegerData<std::uint64_t>; };
template <> struct holder_of<std::string> { using type = string_data_t; };
template <> struct holder_of<std::wstring> { using type = wstring_data_t; };
template <> struct holder_of<blob> { using type = blob_data_t; };

// The registered name of the holder of T.
template <class T>
std::string registered_type_name() {
  return typename holder_of<T>::type{}.GetTypeName();
}

}  // namespace plx::serialization
