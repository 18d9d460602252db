// Reads any text as an installer cookie and as a tracking parameter, the attribution texts the
// measurement-protocol sender takes from outside: each gives its fields, never a crash, and a number that is
// set is one the text spells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "telemetry/webanalytics/ga4_identifiers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each byte one character, as an outside wide text may hold any code below 256.
  const std::wstring text(data, data + size);
  const plx::webanalytics::InstallerCookie cookie = plx::webanalytics::ReadInstallerCookie(text);
  if (cookie.screen_source_cookie && cookie.screen_source_cookie->find('_') == std::string::npos) std::abort();
  const plx::webanalytics::TrackingParameter tracking = plx::webanalytics::ReadTrackingParameter(text);
  if (tracking.session_id && !tracking.bad_session_id.empty()) std::abort();
  if (tracking.session_number && !tracking.bad_session_number.empty()) std::abort();
  return 0;
}
