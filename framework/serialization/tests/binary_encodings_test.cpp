#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/binary_encodings.h"

namespace {

using namespace plx::serialization;

template <class T>
blob encode(const T& value) {
  out_blob_stream out;
  Serialize(out, value);
  return out.TakeBlob();
}

// Reads the whole blob as one T; the stream must be used up.
template <class T>
T decode(const blob& bytes) {
  in_blob_ref_stream in(bytes);
  T value{};
  Deserialize(in, value);
  EXPECT_EQ(in.Remaining(), 0u);
  return value;
}

struct golden {
  const char* name;
  std::function<blob()> encode;
  std::function<bool(const blob&)> decodes_back;
  blob bytes;
};

template <class T>
golden case_of(const char* name, T value, blob bytes) {
  return {name, [value] { return encode(value); }, [value](const blob& b) { return decode<T>(b) == value; },
          std::move(bytes)};
}

// Written from the layouts: u32 little-endian lengths and counts, UTF-16LE units, IEEE 754 images.
TEST(BinaryEncodings, GoldenBytesOfEveryLayoutAndBack) {
  const std::vector<golden> cases = {
      case_of<bool>("bool", true, {0x01}),
      case_of<char>("char", 'A', {0x41}),
      case_of<std::int8_t>("int8", -1, {0xFF}),
      case_of<std::uint16_t>("uint16", 0x1234, {0x34, 0x12}),
      case_of<std::int32_t>("int32", 7, {0x07, 0x00, 0x00, 0x00}),
      case_of<std::uint32_t>("uint32", 0xA1B2C3D4u, {0xD4, 0xC3, 0xB2, 0xA1}),
      case_of<std::int64_t>("int64", -2, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
      case_of<std::uint64_t>("uint64", 0x0102030405060708ull, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}),
      case_of<float>("float", 1.0f, {0x00, 0x00, 0x80, 0x3F}),
      case_of<double>("double", -2.5, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0}),
      case_of<long double>("long double", 1.5L, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F}),
      case_of<std::string>("string", "abc", {0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63}),
      case_of<std::string>("empty string", "", {0x00, 0x00, 0x00, 0x00}),
      case_of<std::wstring>("wstring", L"AB", {0x02, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42, 0x00}),
      case_of<std::wstring>("wstring beyond the BMP", L"\U0001F600", {0x02, 0x00, 0x00, 0x00, 0x3D, 0xD8, 0x00, 0xDE}),
      case_of<blob>("byte vector", blob{0x01, 0xFE}, {0x02, 0x00, 0x00, 0x00, 0x01, 0xFE}),
      case_of<std::vector<std::wstring>>("wstring vector", {L"A", L""},
                                         {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00,
                                          0x00, 0x00}),
      case_of<std::vector<std::uint16_t>>("uint16 vector", {1, 0x0302},
                                          {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x03}),
      case_of<std::vector<std::vector<std::string>>>("nested vector", {{"x"}, {}},
                                                     {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
                                                      0x00, 0x00, 0x78, 0x00, 0x00, 0x00, 0x00}),
      case_of<unknown_data>("typed-value frame", unknown_data{"int32", {0x07, 0x00, 0x00, 0x00}},
                            {0x05, 0x00, 0x00, 0x00, 0x69, 0x6E, 0x74, 0x33, 0x32, 0x04, 0x00, 0x00, 0x00, 0x07,
                             0x00, 0x00, 0x00}),
  };
  for (const golden& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encode(), c.bytes);
    EXPECT_TRUE(c.decodes_back(c.bytes));
  }
}

TEST(BinaryEncodings, FieldsOfAStructureFollowEachOtherWithoutFiller) {
  out_blob_stream out;
  Serialize(out, std::uint8_t{9});
  Serialize(out, std::string("hi"));
  Serialize(out, std::int16_t{-1});
  const blob bytes = out.TakeBlob();
  EXPECT_EQ(bytes, (blob{0x09, 0x02, 0x00, 0x00, 0x00, 0x68, 0x69, 0xFF, 0xFF}));
  in_blob_ref_stream in(bytes);
  std::uint8_t a = 0;
  std::string b;
  std::int16_t c = 0;
  Deserialize(in, a);
  Deserialize(in, b);
  Deserialize(in, c);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(b, "hi");
  EXPECT_EQ(c, -1);
}

struct bad_input {
  const char* name;
  blob bytes;
  std::function<void(in_stream_ifc&)> read;
  const char* message;  // exact text
};

template <class T>
std::function<void(in_stream_ifc&)> reads() {
  return [](in_stream_ifc& in) {
    T value{};
    Deserialize(in, value);
  };
}

constexpr const char* k_missing = "plx::serialization::in_blob_stream_base::get_impl: Missing data";

// Each ends in its error; a claimed length beyond the blob is refused before anything is sized for it (a
// 4 GiB allocation would fail under the sanitizer's allocator limits instead).
TEST(BinaryEncodings, MalformedBlobsEndInTheirErrors) {
  const std::vector<bad_input> cases = {
      {"string shorter than its length", {0x05, 0, 0, 0, 'a', 'b', 'c'}, reads<std::string>(), k_missing},
      {"string length beyond the blob", {0x08, 0, 0, 0, 'a', 'b', 'c'}, reads<std::string>(),
       "plx::serialization::Deserialize: Invalid string size: 8"},
      {"largest string length", {0xFF, 0xFF, 0xFF, 0xFF}, reads<std::string>(),
       "plx::serialization::Deserialize: Invalid string size: 4294967295"},
      {"truncated length", {0x01, 0x00}, reads<std::string>(), k_missing},
      {"wide string with half its units", {0x04, 0, 0, 0, 'a', 0, 'b', 0}, reads<std::wstring>(), k_missing},
      {"wide string count beyond the blob", {0x09, 0, 0, 0, 'a', 0, 'b', 0}, reads<std::wstring>(),
       "plx::serialization::Deserialize: Invalid string size: 9"},
      {"byte vector length beyond the blob", {0x00, 0x00, 0x00, 0x80}, reads<blob>(),
       "plx::serialization::DeserializeSeqContainer: Invalid container size: 2147483648"},
      {"sequence count beyond the blob", {0xFF, 0xFF, 0xFF, 0x0F}, reads<std::vector<std::wstring>>(),
       "plx::serialization::DeserializeSeqContainer: Invalid container size: 268435455"},
      {"sequence with fewer elements than counted", {0x02, 0, 0, 0, 0x01, 0, 0, 0, 'x'},
       reads<std::vector<std::string>>(), k_missing},
      {"nested sequence claiming more than the blob", {0x01, 0, 0, 0, 0xF0, 0xFF, 0, 0},
       reads<std::vector<std::vector<std::uint64_t>>>(),
       "plx::serialization::DeserializeSeqContainer: Invalid container size: 65520"},
      {"frame without its payload", {0x01, 0, 0, 0, 'x'}, reads<unknown_data>(), k_missing},
      {"frame payload beyond the blob", {0x01, 0, 0, 0, 'x', 0x20, 0, 0, 0}, reads<unknown_data>(),
       "plx::serialization::DeserializeSeqContainer: Invalid container size: 32"},
      {"fixed-size value cut short", {0x01, 0x02, 0x03}, reads<std::uint32_t>(), k_missing},
  };
  for (const bad_input& c : cases) {
    SCOPED_TRACE(c.name);
    in_blob_ref_stream in(c.bytes);
    try {
      c.read(in);
      ADD_FAILURE() << "no error";
    } catch (const plx::exceptions::error& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_STRNE(c.message, k_missing);
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(BinaryEncodings, AFailedReadLeavesTheTargetAsItWas) {
  const blob bytes{0x02, 0, 0, 0, 0x01, 0, 0, 0, 'x'};
  in_blob_ref_stream in(bytes);
  std::vector<std::string> target{"kept"};
  EXPECT_THROW(Deserialize(in, target), std::runtime_error);
  EXPECT_EQ(target, std::vector<std::string>{"kept"});
}

enum class color : std::uint16_t { red = 1, green = 2, blue = 7 };
constexpr color k_colors[] = {color::red, color::green, color::blue};

TEST(BinaryEncodings, EnumerationsAreReadOnlyWithinTheirTable) {
  EXPECT_EQ(encode(color::blue), (blob{0x07, 0x00}));
  const struct {
    blob bytes;
    const char* error;  // null: reads as `expected`
    color expected;
  } cases[] = {
      {{0x02, 0x00}, nullptr, color::green},
      {{0x07, 0x00}, nullptr, color::blue},
      {{0x03, 0x00}, "plx::serialization::Deserialize: Invalid enumeration value: 3", color::red},
      {{0x00, 0x00}, "plx::serialization::Deserialize: Invalid enumeration value: 0", color::red},
      {{0x01, 0x01}, "plx::serialization::Deserialize: Invalid enumeration value: 257", color::red},
      {{0x01}, k_missing, color::red},
  };
  for (const auto& c : cases) {
    in_blob_ref_stream in(c.bytes);
    color value = color::red;
    try {
      DeserializeEnum(in, value, k_colors);
      EXPECT_EQ(c.error, nullptr);
    } catch (const std::exception& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_EQ(value, c.expected);
  }
}

}  // namespace
