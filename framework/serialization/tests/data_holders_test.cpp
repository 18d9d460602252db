#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/lifetime/exit_actions.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/module_type_registrations.h"
#include "framework/serialization/register_type.h"
#include "platform/objects/objects.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::serialization;

class TypedData : public plx::testing::machine_test {
 protected:
  std::shared_ptr<IBinSerializationModule> module = BinSerialization();

  // The module's handles belong to this test's machine: it goes with it.
  void TearDown() override {
    module.reset();
    plx::lifetime::impl::at_exit_actions::run_actions_down_to(201007);
    machine_test::TearDown();
  }

  std::shared_ptr<IDataHolder> create(const std::string& name) { return module->CreateData(name); }
  static blob form_of(IData& data) {
    const std::uint8_t* bytes = nullptr;
    const std::size_t count = data.GetSerializedData(&bytes);
    EXPECT_NE(bytes, nullptr);
    return blob(bytes, bytes + count);
  }
  static std::string error_of(const std::function<void()>& action) {
    try {
      action();
    } catch (const plx::exceptions::error& e) {
      return e.what();
    }
    return "no error";
  }
};

struct golden_value {
  const char* name;
  std::function<void(IData&)> set;
  std::function<bool(IData&)> reads_back;
  blob form;
};

template <class H>
golden_value value_case(const char* name, typename H::value_type value, blob form) {
  return {name, [value](IData& d) { dynamic_cast<H&>(d).SetValue(value); },
          [value](IData& d) { return dynamic_cast<H&>(d).Value() == value; }, std::move(form)};
}

// Written from the layouts of the binary forms, not from the holders' output.
TEST_F(TypedData, EveryBuiltInTypeByNameWithItsGoldenForm) {
  const std::vector<golden_value> cases = {
      value_case<PodData<bool>>("bool", true, {0x01}),
      value_case<PodData<char>>("char", 'A', {0x41}),
      value_case<IntegerData<signed char>>("int8", -2, {0xFE}),
      value_case<IntegerData<short>>("int16", -2, {0xFE, 0xFF}),
      value_case<IntegerData<int>>("int32", 7, {0x07, 0x00, 0x00, 0x00}),
      value_case<IntegerData<std::int64_t>>("int64", -3, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
      value_case<IntegerData<unsigned char>>("uint8", 200, {0xC8}),
      value_case<IntegerData<unsigned short>>("uint16", 0xBEEF, {0xEF, 0xBE}),
      value_case<IntegerData<unsigned int>>("uint32", 0x01020304u, {0x04, 0x03, 0x02, 0x01}),
      value_case<IntegerData<std::uint64_t>>("uint64", 1ull << 63, {0, 0, 0, 0, 0, 0, 0, 0x80}),
      value_case<PodData<float>>("float", -1.0f, {0x00, 0x00, 0x80, 0xBF}),
      value_case<PodData<double>>("double", 0.5, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}),
      value_case<PodData<long double>>("long double", 2.0L, {0, 0, 0, 0, 0, 0, 0x00, 0x40}),
      value_case<string_data_t>("string", "abc", {0x61, 0x62, 0x63}),
      value_case<wstring_data_t>("wstring", L"A\U0001F600", {0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}),
      value_case<blob_data_t>("binary", blob{0x00, 0xFF}, {0x00, 0xFF}),
      value_case<unknown_data_t>("struct plx::serialization::unknown_data", unknown_data{"int32", {0x07, 0, 0, 0}},
                                 {0x05, 0, 0, 0, 'i', 'n', 't', '3', '2', 0x04, 0, 0, 0, 0x07, 0, 0, 0}),
  };
  for (const golden_value& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sender = create(c.name);
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->GetData().GetTypeName(), c.name);
    EXPECT_TRUE(sender->GetData().IsSerializable());
    c.set(sender->GetData());
    EXPECT_EQ(form_of(sender->GetData()), c.form);

    const auto receiver = create(c.name);
    receiver->GetData().SetSerializedData(c.form.data(), c.form.size());
    EXPECT_TRUE(c.reads_back(receiver->GetData()));
  }
}

TEST_F(TypedData, StatesOfAHolder) {
  const auto holder = create("int32");
  auto& data = *DataAs<IntegerData<int>>(*holder);
  EXPECT_EQ(data.State(), 0u);
  EXPECT_EQ(error_of([&] { data.Value(); }), "plx::serialization::ConcreteData<int>::Value: Invalid data.");
  EXPECT_EQ(error_of([&] { form_of(data); }),
            "plx::serialization::ConcreteData<int>::GetSerializedData: Invalid data.");
  data.SetValue(7);
  EXPECT_EQ(data.State(), 1u);
  EXPECT_EQ(form_of(data), (blob{7, 0, 0, 0}));
  EXPECT_EQ(data.State(), 3u);
  const blob eight{8, 0, 0, 0};
  data.SetSerializedData(eight.data(), eight.size());
  EXPECT_EQ(data.State(), 2u);
  EXPECT_EQ(data.Value(), 8);
  EXPECT_EQ(data.State(), 3u);
  data.SetValue(9);  // the form is stale again
  EXPECT_EQ(form_of(data), (blob{9, 0, 0, 0}));

  // An empty form is still handed out at an address.
  const auto text = create("string");
  DataAs<string_data_t>(*text)->SetValue("");
  EXPECT_TRUE(form_of(text->GetData()).empty());
}

TEST_F(TypedData, DecodingErrorsNameTheirTypes) {
  const struct {
    const char* name;
    blob form;
    std::function<void(IData&)> read;
    const char* message;
  } cases[] = {
      {"int32", {7, 0, 0}, [](IData& d) { dynamic_cast<IntegerData<int>&>(d).Value(); },
       "plx::serialization::PodData<int>::Deserialize: Invalid blob size."},
      {"uint64", {}, [](IData& d) { dynamic_cast<IntegerData<std::uint64_t>&>(d).Value(); },
       "plx::serialization::PodData<unsigned __int64>::Deserialize: Invalid blob size."},
      {"long double", blob(16, 0), [](IData& d) { dynamic_cast<PodData<long double>&>(d).Value(); },
       "plx::serialization::PodData<long double>::Deserialize: Invalid blob size."},
      {"struct plx::serialization::unknown_data", {0x09, 0, 0, 0, 'x'},
       [](IData& d) { dynamic_cast<unknown_data_t&>(d).Value(); },
       "plx::serialization::Deserialize: Invalid string size: 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto holder = create(c.name);
    holder->GetData().SetSerializedData(c.form.data(), c.form.size());  // accepted as it is
    EXPECT_EQ(error_of([&] { c.read(holder->GetData()); }), c.message);
    EXPECT_EQ(error_of([&] { c.read(holder->GetData()); }), c.message);  // still stale, still refused
  }
  const auto text = create("wstring");
  EXPECT_EQ(error_of([&] { DataAs<wstring_data_t>(*text)->Value(); }),
            "plx::serialization::ConcreteData<class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class "
            "std::allocator<wchar_t> > >::Value: Invalid data.");
}

TEST_F(TypedData, ABoolFormReadsAnyNonZeroByteAsTrue) {
  const auto holder = create("bool");
  const blob form{0x02};
  holder->GetData().SetSerializedData(form.data(), form.size());
  EXPECT_TRUE(DataAs<PodData<bool>>(*holder)->Value());
  EXPECT_EQ(form_of(holder->GetData()), form);  // the form as received is kept
}

TEST_F(TypedData, UnknownNamesGiveNoHolder) {
  EXPECT_FALSE(create("Int32"));
  EXPECT_FALSE(create("no such type"));
  EXPECT_FALSE(create(""));
  EXPECT_EQ(module->Longevity(), 201007u);
}

TEST_F(TypedData, TheEarliestRegistrationStillPresentCreates) {
  auto made = [](std::string tag) {
    return [tag](const std::string&) -> std::shared_ptr<IData> {
      auto data = std::make_shared<string_data_t>();
      data->SetValue(tag);
      return data;
    };
  };
  // The built-in "string" comes first.
  auto shadowed = module->RegisterDataType("string", made("second"));
  EXPECT_EQ(DataAs<string_data_t>(*create("string"))->State(), 0u);

  auto first = module->RegisterDataType("test.type", made("first"));
  auto second = module->RegisterDataType("test.type", made("second"));
  auto none = module->RegisterDataType("test.none", [](const std::string&) { return std::shared_ptr<IData>(); });
  EXPECT_EQ(DataAs<string_data_t>(*create("test.type"))->Value(), "first");
  first.reset();
  EXPECT_EQ(DataAs<string_data_t>(*create("test.type"))->Value(), "second");
  second.reset();
  EXPECT_FALSE(create("test.type"));
  EXPECT_FALSE(create("test.none"));
  auto throwing = module->RegisterDataType("test.throws", [](const std::string&) -> std::shared_ptr<IData> {
    throw plx::exceptions::error("no data today");
  });
  EXPECT_EQ(error_of([&] { create("test.throws"); }), "no data today");
  throwing.reset();  // the failed call left no user behind: this returns
}

TEST_F(TypedData, ReleasingACreatorWaitsForItsData) {
  auto cookie = module->RegisterDataType("test.waited", [](const std::string&) -> std::shared_ptr<IData> {
    return std::make_shared<IntegerData<int>>();
  });
  std::shared_ptr<IDataHolder> alive = create("test.waited");
  ASSERT_TRUE(alive);
  std::atomic<bool> released{false};
  HANDLE releasing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread releaser([&] {
    SetEvent(releasing);
    cookie.reset();
    released = true;
  });
  WaitForSingleObject(releasing, INFINITE);
  // Once the creator is out of the map, new requests find none, while the release still waits for `alive`.
  while (create("test.waited")) std::this_thread::yield();
  EXPECT_FALSE(released);
  alive.reset();
  releaser.join();
  EXPECT_TRUE(released);
  CloseHandle(releasing);
}

TEST_F(TypedData, CookiesOutlivingTheirMapDoNothing) {
  auto map = impl::DataCreatorMap::make();
  const std::uint32_t id = map->Register("x", [](const std::string&) { return std::make_shared<string_data_t>(); });
  EXPECT_EQ(id, 1u);
  auto cookie = map->make_keep_creator_registered("x", id);
  auto user = map->GetCreator("x");
  map.reset();
  cookie.reset();  // no map: nothing to wait for
  EXPECT_TRUE(user->Create("x"));
  EXPECT_FALSE(impl::DataCreatorMap::make()->Remove("x", 1));
}

TEST_F(TypedData, HoldersAroundExistingDataKeepTheirModule) {
  auto data = std::make_shared<IntegerData<int>>();
  data->SetValue(5);
  const auto holder = module->CreateData(data, reinterpret_cast<const void*>(&BinSerialization));
  ASSERT_TRUE(holder);
  EXPECT_EQ(&holder->GetData(), data.get());
  EXPECT_EQ(holder->BaseVersion(), 2u);
  EXPECT_EQ(holder->GetData().InterfaceVersion(), 3u);
}

struct sample_record {
  static constexpr const char* data_type_name = "struct plx::testing::sample_record";
  std::string name;
  std::vector<std::wstring> items;
  std::uint32_t flags = 0;
  bool operator==(const sample_record&) const = default;
};
void Serialize(out_stream_ifc& out, const sample_record& r) {
  Serialize(out, r.name);
  SerializeSeqContainer(out, r.items);
  Serialize(out, r.flags);
}
void Deserialize(in_stream_ifc& in, sample_record& r) {
  Deserialize(in, r.name);
  DeserializeSeqContainer(in, r.items);
  Deserialize(in, r.flags);
}

TEST_F(TypedData, RegisteredStructuresTravelInTheTypedValueFrame) {
  serialization_traits_impl::register_type<sample_record>(ModuleTypeRegistrations(), *module);
  const auto sender = create("struct plx::testing::sample_record");
  ASSERT_TRUE(sender);
  DataAs<SerializableData<sample_record>>(*sender)->SetValue({"n", {L"a"}, 3});
  // Wrapped as a value of a type the wire does not know, then unwrapped by name on the other side.
  unknown_data frame{sender->GetData().GetTypeName(), form_of(sender->GetData())};
  const auto carrier = create("struct plx::serialization::unknown_data");
  DataAs<unknown_data_t>(*carrier)->SetValue(frame);
  const blob wire = form_of(carrier->GetData());
  EXPECT_EQ(wire, (blob{0x22, 0, 0, 0, 's', 't', 'r', 'u', 'c', 't', ' ', 'p', 'l', 'x', ':', ':', 't', 'e', 's', 't',
                        'i', 'n', 'g', ':', ':', 's', 'a', 'm', 'p', 'l', 'e', '_', 'r', 'e', 'c', 'o', 'r', 'd', 0x13,
                        0, 0, 0, 0x01, 0, 0, 0, 'n', 0x01, 0, 0, 0, 0x01, 0, 0, 0, 'a', 0, 0x03, 0, 0, 0}));

  const auto arrived = create("struct plx::serialization::unknown_data");
  arrived->GetData().SetSerializedData(wire.data(), wire.size());
  const unknown_data& inner = DataAs<unknown_data_t>(*arrived)->Value();
  const auto receiver = create(inner.type_name);
  ASSERT_TRUE(receiver);
  receiver->GetData().SetSerializedData(inner.data.data(), inner.data.size());
  EXPECT_EQ(DataAs<SerializableData<sample_record>>(*receiver)->Value(), (sample_record{"n", {L"a"}, 3}));
}

}  // namespace
