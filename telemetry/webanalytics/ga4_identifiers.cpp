/*
 * Cuts the installer's attribution texts into pieces at fixed separators and recognises the pieces
 * by their prefixes. Both readers return a structure whose fields stay unset where the text does
 * not fit, instead of failing as a whole. Numbers go through ReadUnsigned64, and a number it
 * refuses is handed back as text for the caller to log.
 */
#include "telemetry/webanalytics/ga4_identifiers.h"

#include <vector>

#include "base/encoding/base64.h"
#include "base/helpers/string_helpers.h"
#include "platform/base/wide.h"

namespace plx::webanalytics {

namespace {

// A piece shorter than the prefix just compares unequal. A piece that is only the prefix gives an
// empty text, which counts as set.
std::optional<std::string> After(const std::string& piece, std::string_view prefix) {
  if (piece.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return piece.substr(prefix.size());
}

// The screen source cookie of a six-piece "_" text: its third piece, "_" and its fifth.
void ReadScreenSource(const std::string& text, InstallerCookie& cookie) {
  const std::vector<std::string> pieces = strings::Split(true, text, "_");
  if (pieces.size() == 6) cookie.screen_source_cookie = pieces[2] + "_" + pieces[4];
}

}  // namespace

InstallerCookie ReadInstallerCookie(const std::wstring& text) {
  InstallerCookie cookie;
  const std::vector<std::string> parts = strings::Split(true, platform::to_utf8(text), ":");
  if (parts.size() == 2) {
    // The two parts are read independently, so an unusable first part does not cost the SKU.
    ReadScreenSource(parts[0], cookie);
    cookie.product_sku = After(parts[1], "dlid_");
  } else if (parts.size() == 1) {
    // The prefix must be tried first: "dlid_a_b_c_d_e" also has six "_" pieces and would otherwise
    // be read as the screen source cookie "b_d".
    cookie.product_sku = After(parts[0], "dlid_");
    if (!cookie.product_sku) ReadScreenSource(parts[0], cookie);
  }
  return cookie;
}

std::optional<std::uint64_t> ReadUnsigned64(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const std::size_t first_digit = at;
  std::uint64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    // Checked before multiplying, as the product could wrap. After 1844674407370955161 a digit 5
    // still fits and gives the largest 64-bit value, while a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (at == first_digit) return std::nullopt;
  // "-1" therefore gives 18446744073709551615.
  return negative ? 0 - value : value;
}

TrackingParameter ReadTrackingParameter(const std::wstring& parameter) {
  TrackingParameter result;
  if (parameter.empty()) return result;
  const std::vector<std::uint8_t> decoded = strings::Base64DecodeLax(parameter);
  const std::string text = decoded.empty() ? platform::to_utf8(parameter) : std::string(decoded.begin(), decoded.end());
  const std::vector<std::string> pieces = strings::Split(false, text, "-");
  // The count must be exact: "clid_a-b-seid_1-senu_2" has four pieces and sets nothing.
  if (pieces.size() != 3) return result;
  result.client_id = After(pieces[0], "clid_");
  if (const auto number = After(pieces[1], "seid_")) {
    result.session_id = ReadUnsigned64(*number);
    // The whole piece is kept, prefix included, so the log shows which field was bad. A piece
    // without the prefix leaves both fields unset.
    if (!result.session_id) result.bad_session_id = pieces[1];
  }
  if (const auto number = After(pieces[2], "senu_")) {
    result.session_number = ReadUnsigned64(*number);
    if (!result.session_number) result.bad_session_number = pieces[2];
  }
  return result;
}

}  // namespace plx::webanalytics
