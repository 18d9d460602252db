// The product-line statistics as the analytics collector receives them: the telemetry JSON envelope (event
// 67.1, identity, platform, product) around the payload, written to "Z4TolbinSent.txt" in the setup folder
// and posted once to "/v4/receive/json/67" of the production or stage collector.
//
// Thread safety: stateless; the caller's thread, which the POST blocks.
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

class LocalStorage;

namespace plx::stats {

// UTF-8 without line feeds and carriage returns, cut to its first 300 bytes at a whole character.
std::string SanitizeJsonText(const std::wstring& text);
void SetSanitizedJsonString(Json::Value& object, const char* member, const std::wstring& text);
// "<ISO 639 language>-<ISO 3166 country>" of a language id; empty when the language is unknown.
std::string FormatLanguageTag(std::uint32_t language_id);

// Makes `text` the whole content of `name` in the storage's setup folder; a failure is ignored.
void WriteZ4File(const LocalStorage& storage, const wchar_t* name, const std::string& text);

// The envelope {"record": [ ... ]} of the payload, with the time now.
Json::Value BuildZ4Envelope(const LocalStorage& storage, const Json::Value& payload);
// Builds, keeps and posts the envelope; the outcome is only logged.
void SendZ4Event(const LocalStorage& storage, const Json::Value& payload);

}  // namespace plx::stats
