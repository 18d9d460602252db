// Sampling fractions: a divider, optionally a comma and a remainder, that select a share of the machines by
// the process-wide sampling key; and the rule by which two client error entries are the same error.
//
// Threading: any thread. The cache of ParseFractionCached is one atomically replaced entry.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace plx::tolbin_client::proto::current {
class ErrorData;
}

namespace plx::tolbin_client {

using Fraction = std::pair<std::uint32_t, std::uint32_t>;  // divider, remainder

// "4" gives (4, 3), " 10 , 3 " (10, 3), "1.1" (1, 0), "" (0, 0) silently; a text that does not start with a
// number, a comma without a number after it or the overflow value 4294967295 give (0, 0) and an error line.
Fraction ParseFraction(const std::wstring& text);
// ParseFraction of the last text asked for is answered from the cache.
Fraction ParseFractionCached(const std::wstring& text);
// Divider 0 selects nothing; divider 1 or a remainder not below the divider everything; otherwise the
// machines whose sampling key modulo the divider is the remainder.
bool IsSelectedByFraction(const Fraction& fraction, std::uint64_t sampling_key);

// The same error: protocol, type, code and message each absent on both sides or present and equal; the count
// takes no part.
bool SameError(const proto::current::ErrorData& a, const proto::current::ErrorData& b);

}  // namespace plx::tolbin_client
