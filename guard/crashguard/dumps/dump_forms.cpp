#include "guard/crashguard/dumps/dump_forms.h"

#include <algorithm>

#include <fmt/xchar.h>

namespace plx::crashguard {

namespace {

constexpr std::size_t kCommandLineCharacters = 8024;
// Windows' %p of a 64-bit build: sixteen upper-case hexadecimal digits.
std::wstring PointerText(std::uint64_t value) { return fmt::format(L"{:016X}", value); }

}  // namespace

std::uint32_t DumpLevel(std::uint32_t flags) {
  std::uint32_t level = 0x15;
  if (flags & DumpRequestFlags::LevelBase20) {
    level = 0x20;
  } else if (flags & DumpRequestFlags::LevelBase10) {
    level = 0x10;
  }
  if (flags & DumpRequestFlags::FullMemory) level += 0x2;
  return level;
}

std::wstring DumpFileName(std::uint32_t flags, std::uint64_t filetime) {
  const auto high = static_cast<std::uint32_t>(filetime >> 32);
  const auto low = static_cast<std::uint32_t>(filetime);
  if (flags & DumpRequestFlags::KernelName) return fmt::format(L"unp{}{}x-kernel-manual.dmp", high, low);
  if (flags & DumpRequestFlags::Manual) return fmt::format(L"unp{}{}i-manual.mdmp", high, low);
  return fmt::format(L"unp{}{}i-unhandled.mdmp", high, low);
}

std::wstring DumpComment(const std::wstring& cause, const std::wstring& program_version) {
  std::wstring comment = cause.substr(0, kCauseCharacters);
  comment += program_version.empty() ? L"\r\nProgram version unknown" : L"\r\nProgram version: " + program_version;
  if (comment.size() > kCommentCharacters - 1) comment.resize(kCommentCharacters - 1);
  std::replace(comment.begin(), comment.end(), L'"', L'\'');
  return comment;
}

std::vector<std::uint32_t> InProcessDumpTypes(std::uint32_t level) {
  std::vector<std::uint32_t> masks = {0x41800, 0x165, 0x2};
  std::uint32_t type = 0x41967;
  auto apply = [&type](std::uint32_t bit, bool on) { type = on ? (type | bit) : (type & ~bit); };
  apply(0x2, (level & 0x2) != 0);
  apply(0x1, (level & 0x8) != 0);
  apply(0x4, (level & 0x4) != 0);
  std::vector<std::uint32_t> types = {type};
  while (!masks.empty()) {
    const std::uint32_t next = type & ~masks.back();
    masks.pop_back();
    if (next == type) continue;
    type = next;
    types.push_back(type);
  }
  return types;
}

std::wstring QuotedArgument(const std::wstring& text) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : text) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring DumperCommandLine(const DumperCommand& c) {
  const std::wstring head = fmt::format(L"{} --pid {} --exception_ptr {} --thread_id {} --dump_level {} --dump_file {}",
                                        QuotedArgument(c.executable), static_cast<int>(c.process_id),
                                        PointerText(c.exception_pointers), static_cast<int>(c.thread_id),
                                        static_cast<int>(c.level), QuotedArgument(c.dump_file));
  const std::wstring tail = fmt::format(L" --min_interval {}", c.min_interval);
  std::wstring comment = c.comment;
  std::wstring line = head + L" --comment " + QuotedArgument(comment) + tail;
  // Shortening the comment keeps the arguments after it, which a cut of the whole line would lose.
  while (line.size() > kCommandLineCharacters && !comment.empty()) {
    comment.resize(comment.size() - std::min(comment.size(), line.size() - kCommandLineCharacters));
    line = head + L" --comment " + QuotedArgument(comment) + tail;
  }
  return line;
}

bool FullDumpSelected(std::int32_t fraction, std::int32_t random_value) {
  if (fraction == 0) return false;
  const std::int32_t divisor = fraction <= 1 ? 1 : fraction;
  return random_value % divisor == 0;
}

bool ServiceFullDumpsSelected(std::int32_t fraction, std::int32_t random_value) {
  if (fraction == 0) return false;
  return random_value % std::max<std::int32_t>(1, fraction / 16) == 0;
}

}  // namespace plx::crashguard
