/*
 * Turns a caller's text into a stored message and a stored entry into its output text.
 * build_message runs first and leaves "\n" as the line break; format_entry_text later adds the
 * fixed-width prefix and lets append_body split the message at those breaks, with the terminator
 * the output wants. The functions share no state beyond the constant level names.
 */
#include "base/log/module/entry.h"

#include <cstring>
#include <exception>

#include <fmt/format.h>

#include "platform/machine/time/time.h"

namespace plx::log::detail {
namespace {

constexpr std::string_view level_names[] = {"debug", "block", "info", "fnction", "notice",
                                            "warning", "thread", "error", "fatal"};

// Splits at runs of "\n", so "\na\n\nb" gives "a" and an indented "b". A message with no text
// still gets one terminator, which ends the prefix line.
void append_body(std::string& out, std::string_view message, std::string_view terminator) {
  std::size_t start = message.find_first_not_of('\n');
  bool first = true;
  while (start != std::string_view::npos) {
    const std::size_t end = message.find('\n', start);
    const std::string_view line = message.substr(start, end == std::string_view::npos ? end : end - start);
    if (!first) out.append(continuation_indent, ' ');
    out.append(line);
    out.append(terminator);
    first = false;
    start = end == std::string_view::npos ? end : message.find_first_not_of('\n', end);
  }
  if (first) out.append(terminator);
}

}  // namespace

std::string_view level_name(int level) noexcept {
  return level >= 0 && level < static_cast<int>(std::size(level_names)) ? level_names[level] : std::string_view();
}

std::string_view component_of(const LogSite& site) noexcept {
  // The length is bounded by the array, so a tag that fills it without a NUL is not read past its
  // end.
  return std::string_view(site.component, strnlen(site.component, sizeof(site.component)));
}

bool format_entry_time(const FILETIME& time, std::string& text) {
  SYSTEMTIME calendar{};
  if (!FileTimeToSystemTime(&time, &calendar)) return false;
  text = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", calendar.wYear, calendar.wMonth, calendar.wDay,
                     calendar.wHour, calendar.wMinute, calendar.wSecond, calendar.wMilliseconds);
  return true;
}

std::string build_message(std::string_view text, std::string_view context, std::string_view component) {
  std::string normalised;
  normalised.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a "\r" only in front of "\n"; a lone "\r" stays in the message.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normalised.push_back(text[i]);
  }
  if (context.empty()) return normalised;
  // With component "net", context "job:net" shows as "{job}", while "net" alone has no colon and
  // stays whole.
  const std::size_t colon = context.rfind(':');
  const std::string_view shown =
      colon != std::string_view::npos && context.substr(colon + 1) == component ? context.substr(0, colon) : context;
  return fmt::format("{{{}}} {}", shown, normalised);
}

std::string format_entry_text(const Entry& entry, std::string_view terminator) noexcept {
  try {
    std::string time;
    if (!format_entry_time(entry.time, time)) return {};
    const std::string_view extra(entry.site.extra, strnlen(entry.site.extra, sizeof(entry.site.extra)));
    // The bracketed fields with their trailing blanks take 26 + 10 + 14 + 14 + 14 = 78 characters,
    // which continuation_indent must match. The widths are minimums, so longer ids push the
    // message right.
    std::string text = fmt::format("[{}] [{:7}] [{:11}] [{:5}:{:5}] [{:6}:{:4}] ", time, level_name(entry.level),
                                   component_of(entry.site), entry.process_id, entry.thread_id,
                                   std::string_view(entry.site.source, strnlen(entry.site.source, 6)), static_cast<unsigned>(entry.site.line));
    if (!extra.empty()) fmt::format_to(std::back_inserter(text), "[{}] ", extra);
    append_body(text, entry.message, terminator);
    return text;
  } catch (const std::exception&) {
    return "event formatting failed";
  }
}

}  // namespace plx::log::detail
