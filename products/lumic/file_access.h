// The single-value INI write and the XML reader of the installed-products registry, both with retries for the
// short windows in which another process of the family holds the file (component "lumic_fwk").
//
// Thread safety: no state; any thread of any process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace plx::lumic {

// Sets one string value (dotted section path) in an INI file under its exclusive lock, up to 3 attempts 50 ms
// apart. On failure the Windows error of the last attempt is the thread's last error.
bool ini_SetString(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                   const std::wstring& value);

// Reads and parses an XML file, up to 3 attempts. `bytes` receives the raw file on success; `parse_result` is
// filled by every attempt that reached the parser; `context` is appended to the parse-failure message.
// Never throws; none when every attempt failed.
std::unique_ptr<pugi::xml_document> xml_load(const std::wstring& path, bool quiet, const std::wstring& context,
                                             std::vector<std::uint8_t>* bytes = nullptr,
                                             pugi::xml_parse_result* parse_result = nullptr);

}  // namespace plx::lumic
