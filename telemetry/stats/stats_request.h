// The wire form of one statistics report: a "key=value" text, one pair a line in UTF-16 code-unit order of
// the keys, closed by the send time, and the header lines that carry its digest and its type
// (docs/formats/statistics-report.md).
//
// Threading: pure functions, any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/base/wide.h"

namespace plx::stats {

using StatsValues = std::map<std::wstring, std::wstring, platform::utf16_less>;

// `text` with every carriage return and line feed turned into a blank, so that no value adds a line.
std::wstring OneLine(std::wstring text);

// `values` overlaid with `extra` ("key=value" lines, split at the first "="; a later line wins; a line
// without "=" is ignored), each pair as UTF-8 "key=value\n" in key order, then "statsSendTime=<now>\n".
// Keys and values are kept to one line (OneLine).
std::vector<std::uint8_t> BuildReportBody(const StatsValues& values, const std::vector<std::wstring>& extra,
                                          std::int64_t now);

// "Content-MD5: <Base64 of the body's MD5>", "Content-Type: ixus4/stats" and "Expect:" (no 100-continue).
std::vector<std::string> BuildReportHeaders(const std::vector<std::uint8_t>& body);

// The operating-system line "win,<major>,<minor>,<platform>,<build>,<service pack>,<AMD64|32>[srv]" of the
// running machine.
std::wstring OperatingSystemLine();

}  // namespace plx::stats
