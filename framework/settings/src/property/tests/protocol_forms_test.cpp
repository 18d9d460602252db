// The binary forms of the settings requests' records and of the event tuples, byte for byte, their
// registered names, the holders' messages, and the refusals of malformed payloads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/settings/src/property/bus/event_payloads.h"
#include "framework/settings/src/property/protocol/records.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::settings;
using plx::serialization::BinSerialization;
using plx::serialization::ConcreteData;
using plx::serialization::DataAs;
using plx::serialization::IDataHolder;
using plx::settings_lite::Blob;
using plx::settings_lite::ValueVariant;
using plx::settings_lite::WStringList;
using bytes = std::vector<std::uint8_t>;

const char* const k_name_a =
    "class std::tuple<class std::vector<class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class "
    "std::allocator<wchar_t> >,class std::allocator<class std::basic_string<wchar_t,struct "
    "std::char_traits<wchar_t>,class std::allocator<wchar_t> > > > >";
const char* const k_name_b =
    "class std::tuple<class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class "
    "std::allocator<wchar_t> >,class std::variant<struct std::monostate,bool,int,__int64,unsigned int,unsigned "
    "__int64,class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >,class "
    "std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> >,class "
    "std::vector<class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> "
    ">,class std::allocator<class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class "
    "std::allocator<wchar_t> > > >,class std::vector<enum std::byte,class std::allocator<enum std::byte> > > >";

class ProtocolForms : public plx::testing::machine_test {};

template <class T>
void ensure_registered() {
  if constexpr (event_payload<T>) {
    EnsureEventPayloadRegistered<T>();
  } else {
    EnsureRequestTypeRegistered<T>();
  }
}

// A fresh holder of T made by the registry under `name`.
template <class T>
std::shared_ptr<IDataHolder> holder_of(const std::string& name) {
  ensure_registered<T>();
  std::shared_ptr<IDataHolder> holder = BinSerialization()->CreateData(name);
  if (!holder || !DataAs<ConcreteData<T>>(*holder)) throw std::runtime_error("no holder for " + name);
  return holder;
}

template <class T>
bytes form_of(const std::string& name, const T& value) {
  const auto holder = holder_of<T>(name);
  DataAs<ConcreteData<T>>(*holder)->SetValue(value);
  const std::uint8_t* data = nullptr;
  const std::size_t count = holder->GetData().GetSerializedData(&data);
  return bytes(data, data + count);
}

template <class T>
T read_back(const std::string& name, const bytes& form) {
  const auto holder = holder_of<T>(name);
  holder->GetData().SetSerializedData(form.data(), form.size());
  return DataAs<ConcreteData<T>>(*holder)->Value();
}

struct form_row {
  std::string name;
  std::function<std::string()> holder_type;  // the type name a holder made by the name reports
  std::function<bytes()> written;
  std::function<bool(const bytes&)> reads_back;
  bytes expected;
};

template <class T>
form_row row(const std::string& name, T value, bytes expected) {
  return {name, [name] { return holder_of<T>(name)->GetData().GetTypeName(); },
          [name, value] { return form_of(name, value); },
          [name, value](const bytes& form) { return read_back<T>(name, form) == value; }, std::move(expected)};
}

TEST_F(ProtocolForms, RecordsAndTuplesHaveTheirNamesAndExactBytes) {
  const std::vector<form_row> rows = {
      row("struct plx::settings::SetPropertyInput", SetPropertyInput{L"a", std::int32_t{5}},
          {1, 0, 0, 0, 'a', 0, 2, 0, 0, 0, 5, 0, 0, 0}),
      row("struct plx::settings::GetPropertyOrDefaultInt32Output", GetPropertyOrDefaultInt32Output{1, 0},
          {1, 0, 0, 0, 0, 0, 0, 0}),
      row("struct plx::settings::GetPropertyOrDefaultInput", GetPropertyOrDefaultInput{L""}, {0, 0, 0, 0}),
      row("struct plx::settings::GetPropertyOrDefaultInt64Output", GetPropertyOrDefaultInt64Output{-2, 87},
          {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 87, 0, 0, 0}),
      // Text outside the Basic Multilingual Plane travels as two UTF-16 units.
      row("struct plx::settings::GetPropertyOrDefaultStringOutput",
          GetPropertyOrDefaultStringOutput{L"\U0001F600", 0}, {2, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0, 0, 0}),
      row("struct plx::settings::GetPropertyOrDefaultStringVectorOutput",
          GetPropertyOrDefaultStringVectorOutput{{}, 3}, {0, 0, 0, 0, 3, 0, 0, 0}),
      row("struct plx::settings::GetPropertyOrDefaultBlobOutput", GetPropertyOrDefaultBlobOutput{{}, 0},
          {0, 0, 0, 0, 0, 0, 0, 0}),
      row("struct plx::settings::GetPropertyOrDefaultBlobOutput", GetPropertyOrDefaultBlobOutput{{7, 8}, 2},
          {2, 0, 0, 0, 7, 8, 2, 0, 0, 0}),
      row("struct plx::settings::PropertyPathInput", PropertyPathInput{L"x"}, {1, 0, 0, 0, 'x', 0}),
      row("struct plx::settings::SettingsErrorCodeOutput", SettingsErrorCodeOutput{5}, {5, 0, 0, 0}),
      row("struct plx::settings::EnumeratePropertiesOutput", EnumeratePropertiesOutput{{L"x", L""}, 0},
          {2, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0}),
      row("class std::tuple<>", EmptyEventTuple{}, {}),
      row(k_name_a, AnnounceTuple{{L"a"}}, {1, 0, 0, 0, 1, 0, 0, 0, 'a', 0}),
      row(k_name_a, AnnounceTuple{{}}, {0, 0, 0, 0}),
      row(k_name_b, ChangeValueTuple{L"p", Blob{1, 2}}, {1, 0, 0, 0, 'p', 0, 9, 0, 0, 0, 2, 0, 0, 0, 1, 2}),
      row(k_name_b, ChangeValueTuple{L"p", std::string("ab")}, {1, 0, 0, 0, 'p', 0, 6, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}),
      row(k_name_b, ChangeValueTuple{L"", ValueVariant{}}, {0, 0, 0, 0, 0, 0, 0, 0}),
      row(k_name_b, ChangeValueTuple{L"", true}, {0, 0, 0, 0, 1, 0, 0, 0, 1}),
      row(k_name_b, ChangeValueTuple{L"", std::uint64_t{1} << 40}, {0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}),
      row(k_name_b, ChangeValueTuple{L"", WStringList{L"a"}}, {0, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'a', 0}),
  };
  for (const form_row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.holder_type(), r.name);
    const bytes written = r.written();
    EXPECT_EQ(written, r.expected);
    EXPECT_TRUE(r.reads_back(written));
  }
  EXPECT_EQ(EventPayloadTypeName<AnnounceTuple>(), k_name_a);
  EXPECT_EQ(EventPayloadTypeName<ChangeValueTuple>(), k_name_b);
}

TEST_F(ProtocolForms, TheWstringPayloadIsTheUnitsAloneTrailingBytesAreNotReadAndAnyBooleanByteIsABool) {
  const auto holder = plx::serialization::MakeWstringData(L"ab");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->GetData().GetTypeName(), "wstring");
  const std::uint8_t* data = nullptr;
  const std::size_t count = holder->GetData().GetSerializedData(&data);
  EXPECT_EQ(bytes(data, data + count), (bytes{'a', 0, 'b', 0}));
  EXPECT_EQ(read_back<GetPropertyOrDefaultInt32Output>("struct plx::settings::GetPropertyOrDefaultInt32Output",
                                                       {1, 0, 0, 0, 0, 0, 0, 0, 0xFF}),
            (GetPropertyOrDefaultInt32Output{1, 0}));
  // A boolean byte other than 0 or 1 is true, never a bool of another value.
  const auto odd = read_back<ChangeValueTuple>(k_name_b, {0, 0, 0, 0, 1, 0, 0, 0, 2});
  EXPECT_EQ(odd, (ChangeValueTuple{L"", true}));
}

struct refusal_row {
  const char* what;
  std::function<void()> read;
  std::string message;
  int code;  // 0: any
};

template <class T>
std::function<void()> reading(const std::string& name, bytes form) {
  return [name, form] { read_back<T>(name, form); };
}

TEST_F(ProtocolForms, MalformedPayloadsAreRefusedBeforeAnythingIsSizedForThem) {
  const std::string input = "struct plx::settings::GetPropertyOrDefaultInput";
  const std::string vector_output = "struct plx::settings::GetPropertyOrDefaultStringVectorOutput";
  const std::string blob_output = "struct plx::settings::GetPropertyOrDefaultBlobOutput";
  const std::string set_input = "struct plx::settings::SetPropertyInput";
  const std::string missing = "plx::serialization::in_blob_stream_base::get_impl: Missing data";
  const std::vector<refusal_row> rows = {
      {"a huge text count with two bytes left", reading<GetPropertyOrDefaultInput>(input, {0xF0, 0xFF, 0xFF, 0xFF, 'a', 0}),
       "plx::serialization::Deserialize: Invalid string size: 4294967280", 0},
      {"a huge list count", reading<GetPropertyOrDefaultStringVectorOutput>(vector_output, {0xF0, 0xFF, 0xFF, 0xFF, 0, 0}),
       "plx::serialization::DeserializeSeqContainer: Invalid container size: 4294967280", 0},
      {"a huge blob count", reading<GetPropertyOrDefaultBlobOutput>(blob_output, {0xF0, 0xFF, 0xFF, 0xFF, 0, 0}),
       "plx::serialization::DeserializeSeqContainer: Invalid container size: 4294967280", 0},
      {"a huge count of an announced list", reading<AnnounceTuple>(k_name_a, {0xF0, 0xFF, 0xFF, 0xFF, 0, 0}),
       "plx::serialization::DeserializeSeqContainer: Invalid container size: 4294967280", 0},
      // The payload is longer than the count, but the bytes after the count are not.
      {"a narrow text longer than the bytes left",
       reading<SetPropertyInput>(set_input, {1, 0, 0, 0, 'a', 0, 6, 0, 0, 0, 5, 0, 0, 0, 'x'}),
       "plx::serialization::Deserialize: Invalid string size: 5", 0},
      {"a list element count beyond the rest",
       reading<GetPropertyOrDefaultStringVectorOutput>(vector_output, {1, 0, 0, 0, 9, 0, 0, 0, 'a', 0, 0, 0}),
       "plx::serialization::Deserialize: Invalid string size: 9", 0},
      {"a kind index of 10", reading<SetPropertyInput>(set_input, {1, 0, 0, 0, 'a', 0, 10, 0, 0, 0}),
       "variant index out of range when deserializing", 13},
      {"a kind index far out", reading<ChangeValueTuple>(k_name_b, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
       "variant index out of range when deserializing", 13},
      {"a payload ending inside a field", reading<GetPropertyOrDefaultInt32Output>(
                                              "struct plx::settings::GetPropertyOrDefaultInt32Output", {1, 0, 0, 0}),
       missing, 0},
      {"a text whose units do not fit", reading<PropertyPathInput>("struct plx::settings::PropertyPathInput",
                                                                   {2, 0, 0, 0, 'a', 0}),
       missing, 0},
  };
  for (const refusal_row& r : rows) {
    SCOPED_TRACE(r.what);
    try {
      r.read();
      ADD_FAILURE() << "accepted";
    } catch (const plx::exceptions::error& e) {
      EXPECT_EQ(e.what(), r.message);
      if (r.code) {
        EXPECT_EQ(e.code(), r.code);
      }
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), r.message);
    }
  }
}

// A holder of the empty tuple that cannot be serialised, to show the holder's own name in its message.
class unserializable_empty final : public ConcreteData<EmptyEventTuple> {
 public:
  bool IsSerializable() const override { return false; }

 protected:
  void Serialize(const EmptyEventTuple&, plx::serialization::blob&) const override {}
  void Deserialize(EmptyEventTuple&, const plx::serialization::blob&) const override {}
};

TEST_F(ProtocolForms, HolderMessagesNameTheHolderWithTheBlankBeforeAClosingBracket) {
  auto expect_message = [](const std::function<void()>& call, const std::string& message) {
    try {
      call();
      ADD_FAILURE() << "no error: " << message;
    } catch (const plx::exceptions::error& e) {
      EXPECT_EQ(e.what(), message);
    }
  };
  const auto input = holder_of<GetPropertyOrDefaultInput>("struct plx::settings::GetPropertyOrDefaultInput");
  expect_message([&] { DataAs<ConcreteData<GetPropertyOrDefaultInput>>(*input)->Value(); },
                 "plx::serialization::ConcreteData<struct plx::settings::GetPropertyOrDefaultInput>::Value: Invalid data.");
  expect_message(
      [&] {
        const std::uint8_t* data = nullptr;
        input->GetData().GetSerializedData(&data);
      },
      "plx::serialization::ConcreteData<struct plx::settings::GetPropertyOrDefaultInput>::GetSerializedData: "
      "Invalid data.");
  const auto announce = holder_of<AnnounceTuple>(k_name_a);
  expect_message([&] { DataAs<ConcreteData<AnnounceTuple>>(*announce)->Value(); },
                 std::string("plx::serialization::ConcreteData<") + k_name_a + " >::Value: Invalid data.");
  unserializable_empty empty;
  empty.SetValue({});
  expect_message(
      [&] {
        const std::uint8_t* data = nullptr;
        empty.GetSerializedData(&data);
      },
      "plx::serialization::ConcreteData<class std::tuple<> >::GetSerializedData: Not a serializeable data.");
}

}  // namespace
