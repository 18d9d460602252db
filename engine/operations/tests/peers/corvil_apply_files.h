// The configuration files of the Apply sweep: what the setup folder holds before, and what the peer fetches.
#pragma once

namespace plx::mervik::testing {

inline constexpr char kOldDefinitions[] = "[Mervik]\r\nZ4BlockingStats=7\r\n";
inline constexpr char kOldLocal[] = "[Corvil]\r\nABTests=old\r\n";
inline constexpr char kNewDefinitions[] = "[Mervik]\r\nZ4BlockingStats=9\r\n";
inline constexpr char kNewLocal[] = "[Corvil]\r\nABTests=new\r\n";

}  // namespace plx::mervik::testing
