// The operating-system facts of telemetry records: one process-wide record read from the registry's
// "CurrentVersion" key and the native processor architecture, the display text built from it, and the
// filling of format 3's `Platform` message from them and the current locale and time zone.
//
// Threading: the facts are built once per process on first use and read-only afterwards; FillPlatform runs
// on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/environment/platform_kind.h"

namespace plx::ostrel::proto {
class Platform;
}

namespace plx::tolbin_client {

struct OsFacts {
  std::uint32_t major_version = 0;
  std::uint32_t minor_version = 0;
  std::wstring version_text;
  std::wstring build_text;
  std::wstring release_id;
  std::uint32_t update_build_revision = 0;
  std::wstring service_pack;
  environment::platform_kind architecture = environment::x86;
};

const OsFacts& GetOsFacts();
// UTF-8: "10.0 (Build 22631, Release 2009, UBR 4890, x64)".
const std::string& GetOsDisplayText();
// os 1, version, build, architecture, ubr when known, the user's locale name, the time zone; never a score.
void FillPlatform(ostrel::proto::Platform& platform);
// The v3 and v4 numbering of an architecture: x86 1, x64 2, arm64 4, any other 0.
std::int32_t RecordArchitecture(environment::platform_kind architecture);

namespace detail {
OsFacts ReadOsFacts();
std::string MakeOsDisplayText(const OsFacts& facts);
// Test hook: reads the facts and the display text again, from the machine the process is on now.
void RebuildOsFactsForTesting();
}  // namespace detail

}  // namespace plx::tolbin_client
