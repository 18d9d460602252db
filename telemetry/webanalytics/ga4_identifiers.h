// What the measurement-protocol sender takes from the installer's attribution texts: the screen source cookie
// and product SKU of the installer cookie, and the client id, session id and session number of the tracking
// parameter (plain or Base64). Both texts come from outside the installer and may hold anything.
//
// Threading: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plx::webanalytics {

struct InstallerCookie {
  std::optional<std::string> screen_source_cookie;  // UTF-8
  std::optional<std::string> product_sku;           // UTF-8
};

// "a_b_c_d_e_f:dlid_X" gives the screen source cookie "c_e" and the SKU "X"; "dlid_X" only the SKU; a first
// part of another number of "_" pieces no cookie; three or more ":" parts nothing.
InstallerCookie ReadInstallerCookie(const std::wstring& cookie);

struct TrackingParameter {
  std::optional<std::string> client_id;  // UTF-8
  std::optional<std::uint64_t> session_id;
  std::optional<std::uint64_t> session_number;
  // The piece ("seid_..." or "senu_...") whose number had no digits or did not fit 64 bits; empty otherwise.
  std::string bad_session_id;
  std::string bad_session_number;
};

// Decoded as Base64 when that yields bytes, else taken as it is; three "-" pieces (empty ones dropped) of
// "clid_", "seid_" and "senu_" each set their field.
TrackingParameter ReadTrackingParameter(const std::wstring& parameter);

// An unsigned decimal number after optional leading white space and one sign ("-" negates modulo 2^64), read
// up to the first non-digit; nothing without digits or beyond 64 bits.
std::optional<std::uint64_t> ReadUnsigned64(const std::string& text);

}  // namespace plx::webanalytics
