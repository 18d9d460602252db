// The JSON forms of the scalar standard values: ToJson writes a value's form, FromJson reads it back with the
// range checks of the target type.
//
// Numbers are read from any numeric JSON value (integer, unsigned or real; reals truncated toward zero), as
// 64-bit values through jsoncpp, whose own errors reach the caller; booleans and strings are never numbers.
// Wide strings are UTF-16 text written as UTF-8; a string that is not valid UTF-8 is refused.
//
// Threading: pure functions.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "framework/exceptions/exceptions.h"

namespace plx::serialization {

void ToJson(Json::Value& out, bool value);
void ToJson(Json::Value& out, char value);
void ToJson(Json::Value& out, signed char value);
void ToJson(Json::Value& out, short value);
void ToJson(Json::Value& out, int value);
void ToJson(Json::Value& out, std::int64_t value);
void ToJson(Json::Value& out, unsigned char value);
void ToJson(Json::Value& out, unsigned short value);
void ToJson(Json::Value& out, unsigned int value);
void ToJson(Json::Value& out, std::uint64_t value);
void ToJson(Json::Value& out, float value);
void ToJson(Json::Value& out, double value);
void ToJson(Json::Value& out, long double value);
void ToJson(Json::Value& out, const std::string& value);
void ToJson(Json::Value& out, const std::wstring& value);
void ToJson(Json::Value& out, const Json::Value& value);

void FromJson(const Json::Value& json, bool& value);
void FromJson(const Json::Value& json, char& value);
void FromJson(const Json::Value& json, signed char& value);
void FromJson(const Json::Value& json, short& value);
void FromJson(const Json::Value& json, int& value);
void FromJson(const Json::Value& json, std::int64_t& value);
void FromJson(const Json::Value& json, unsigned char& value);
void FromJson(const Json::Value& json, unsigned short& value);
void FromJson(const Json::Value& json, unsigned int& value);
void FromJson(const Json::Value& json, std::uint64_t& value);
void FromJson(const Json::Value& json, float& value);
void FromJson(const Json::Value& json, double& value);
void FromJson(const Json::Value& json, long double& value);
void FromJson(const Json::Value& json, std::string& value);
void FromJson(const Json::Value& json, std::wstring& value);
void FromJson(const Json::Value& json, Json::Value& value);

}  // namespace plx::serialization
