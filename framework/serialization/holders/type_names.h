// The literal type names of the standard value types, as they travel between modules and processes: the
// readable name of each value type (the text inside the holders' messages) and the registered name of each
// holder. Never derived from run-time type information, which differs between compilers.
//
// Threading: constants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/serialization/binary/binary_encodings.h"

namespace plx::serialization {

// The readable name of a value type; other subsystems' structures declare theirs as `data_type_name`, e.g.
// "struct plx::settings::GetPropertyOrDefaultInput".
template <class T>
struct readable_type_name {
  static constexpr const char* value = T::data_type_name;
};

#define PLX_READABLE_TYPE_NAME(type, text)          \
  template <>                                       \
  struct readable_type_name<type> {                 \
    static constexpr const char* value = text;      \
  };

PLX_READABLE_TYPE_NAME(bool, "bool")
PLX_READABLE_TYPE_NAME(char, "char")
PLX_READABLE_TYPE_NAME(signed char, "signed char")
PLX_READABLE_TYPE_NAME(short, "short")
PLX_READABLE_TYPE_NAME(int, "int")
PLX_READABLE_TYPE_NAME(std::int64_t, "__int64")
PLX_READABLE_TYPE_NAME(unsigned char, "unsigned char")
PLX_READABLE_TYPE_NAME(unsigned short, "unsigned short")
PLX_READABLE_TYPE_NAME(unsigned int, "unsigned int")
PLX_READABLE_TYPE_NAME(std::uint64_t, "unsigned __int64")
PLX_READABLE_TYPE_NAME(float, "float")
PLX_READABLE_TYPE_NAME(double, "double")
PLX_READABLE_TYPE_NAME(long double, "long double")
PLX_READABLE_TYPE_NAME(std::string,
                       "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >")
PLX_READABLE_TYPE_NAME(std::wstring,
                       "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,"
                       "class std::allocator<wchar_t> >")
PLX_READABLE_TYPE_NAME(blob, "class std::vector<unsigned char,class std::allocator<unsigned char> >")
PLX_READABLE_TYPE_NAME(unknown_data, "struct plx::serialization::unknown_data")

#undef PLX_READABLE_TYPE_NAME

// The registered names of the integer holders.
template <class T>
struct integer_type_name;
template <> struct integer_type_name<signed char> { static constexpr const char* value = "int8"; };
template <> struct integer_type_name<short> { static constexpr const char* value = "int16"; };
template <> struct integer_type_name<int> { static constexpr const char* value = "int32"; };
template <> struct integer_type_name<std::int64_t> { static constexpr const char* value = "int64"; };
template <> struct integer_type_name<unsigned char> { static constexpr const char* value = "uint8"; };
template <> struct integer_type_name<unsigned short> { static constexpr const char* value = "uint16"; };
template <> struct integer_type_name<unsigned int> { static constexpr const char* value = "uint32"; };
template <> struct integer_type_name<std::uint64_t> { static constexpr const char* value = "uint64"; };

}  // namespace plx::serialization
