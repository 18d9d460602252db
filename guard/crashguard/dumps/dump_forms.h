// The forms of a dump that do not depend on the process: the request flags, the dump level they give, the
// file names, the comment that travels in the dump, the in-process dump types tried one after the other, and
// the dump tool's command line.
//
// Threading: pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::crashguard {

namespace DumpRequestFlags {
inline constexpr std::uint32_t Manual = 0x01;
inline constexpr std::uint32_t Uncounted = 0x04;
inline constexpr std::uint32_t KernelName = 0x08;
inline constexpr std::uint32_t FullMemory = 0x20;
inline constexpr std::uint32_t LevelBase20 = 0x40;
inline constexpr std::uint32_t LevelBase10 = 0x80;
}  // namespace DumpRequestFlags

// Result codes of every dump operation; any other value is the dump tool's exit code.
namespace DumpResult {
inline constexpr DWORD Written = 0;
inline constexpr DWORD StructuredException = 1;
inline constexpr DWORD NotInstalled = 2;
inline constexpr DWORD NoDumperOrProcess = 4;
inline constexpr DWORD FileNotCreated = 5;
inline constexpr DWORD AllAttemptsFailed = 6;
inline constexpr DWORD DumperNotRun = 7;
inline constexpr DWORD Skipped = 8;
inline constexpr DWORD NotAvailable = 9;
}  // namespace DumpResult

inline constexpr std::size_t kCommentCharacters = 7001;
inline constexpr std::size_t kCauseCharacters = 6745;

// 0x15, 0x20 or 0x10 by the level bits, plus 0x2 for FullMemory.
std::uint32_t DumpLevel(std::uint32_t request_flags);

// "unp<high><low>i-unhandled.mdmp", "...i-manual.mdmp" or "...x-kernel-manual.dmp" (KernelName wins).
std::wstring DumpFileName(std::uint32_t request_flags, std::uint64_t filetime);

// The cause cut to 6,745 characters, the version line, cut to the buffer, double quotes made single.
std::wstring DumpComment(const std::wstring& cause, const std::wstring& program_version);

// The dump types tried in-process for a level, in order: the first is the whole type, each next one drops
// the bits of the last mask still listed, skipping types equal to the one before.
std::vector<std::uint32_t> InProcessDumpTypes(std::uint32_t level);

// One argument inside double quotes by the Windows rules: backslashes before a quote and at the end are
// doubled, quotes escaped, so the argument reaches the program as it is.
std::wstring QuotedArgument(const std::wstring& text);

struct DumperCommand {
  std::wstring executable;
  DWORD process_id = 0;
  std::uint64_t exception_pointers = 0;
  DWORD thread_id = 0;
  std::uint32_t level = 0;
  std::wstring dump_file;
  std::wstring comment;
  int min_interval = 0;
};
// "<exe>" --pid .. --exception_ptr .. --thread_id .. --dump_level .. --dump_file "..." --comment "..."
// --min_interval .., at most 8,024 characters (the comment is shortened to fit).
std::wstring DumperCommandLine(const DumperCommand& command);

// Whether the fraction selects a full dump for this process's random value: never for 0, always for 1 or less.
bool FullDumpSelected(std::int32_t fraction, std::int32_t random_value);
// The dumper service's full dumps: a sixteenth of the fraction (at least 1), so sixteen times as often.
bool ServiceFullDumpsSelected(std::int32_t fraction, std::int32_t random_value);

}  // namespace plx::crashguard
