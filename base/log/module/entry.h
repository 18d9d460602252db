// A log entry as the logger builds it once per accepted call, and its text as every output writes it:
//
//   [2026-12-17 00:17:10.123] [warning] [instcore   ] [ 4242:   17] [1A2B3C:  88] {ctx} message
//
// time (UTC), level name, component tag, process and thread ids, the first six characters of the source id
// and the line, then the site's extra text in brackets when it has one, then the message. The part before
// the message is 78 characters wide for ids of up to five digits, lines of up to four and tags of up to
// eleven characters; further lines of a message are indented by 78 blanks and empty lines are dropped.
//
// Thread safety: values and pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/log/log_site.h"
#include "platform/base/types.h"

namespace plx::log::detail {

struct Entry {
  int level = 0;
  LogSite site{"", "", 0};
  std::string message;  // UTF-8, line breaks normalised, thread context in front
  FILETIME time{};      // UTC
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  // Already written to the immediate outputs while it waited for the log file: only the file is due.
  bool file_only = false;
};

// Indent of the continuation lines of a message.
inline constexpr std::size_t continuation_indent = 78;

// The level's name; empty for 9 and anything outside 0 to 8.
std::string_view level_name(int level) noexcept;

// The component tag of a site, up to its first NUL.
std::string_view component_of(const LogSite& site) noexcept;

// "YYYY-MM-DD hh:mm:ss.mmm"; false when the time cannot be converted.
bool format_entry_time(const FILETIME& time, std::string& text);

// The caller's text as the entry's message: "\r\n" becomes "\n", and a non-empty thread context goes in
// front, in braces and followed by a blank (its last segment left out when it names the site's component).
std::string build_message(std::string_view text, std::string_view context, std::string_view component);

// The entry's full text with `terminator` ending each line; empty when its time cannot be converted, and
// "event formatting failed" (without terminator) when formatting fails otherwise.
std::string format_entry_text(const Entry& entry, std::string_view terminator) noexcept;

}  // namespace plx::log::detail
