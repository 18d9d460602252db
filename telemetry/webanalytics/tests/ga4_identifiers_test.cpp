// The attribution readers of the measurement-protocol sender: installer cookies and tracking parameters, plain
// and in Base64, with the numbers' limits.
#include "telemetry/webanalytics/ga4_identifiers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/encoding/base64.h"

namespace plx::webanalytics {
namespace {

using std::nullopt;

// Runs tables of inputs through the cookie, tracking parameter and number readers and compares
// each result with an optional. In these rows nullopt says that a piece was missing or could not
// be used, while an empty string says that it was there with nothing behind its prefix. The helper
// encodes the bytes of a narrow string and widens them one by one, which loses nothing because
// Base64 is plain ASCII.
std::wstring Base64(const std::string& text) {
  const std::string encoded =
      strings::Base64Encode(reinterpret_cast<const std::uint8_t*>(text.data()),
                            reinterpret_cast<const std::uint8_t*>(text.data()) + text.size());
  return {encoded.begin(), encoded.end()};
}

TEST(Ga4Identifiers, TheCookieGivesTheScreenSourceOfSixPiecesAndTheSkuAfterDlid) {
  struct Row {
    const wchar_t* cookie;
    std::optional<std::string> screen_source;
    std::optional<std::string> sku;
  };
  // The screen source joins the third and fifth of six pieces with an underscore: a__c___ splits
  // into a, empty, c and three empty ones, which gives c_. The two halves are judged apart, so a
  // first half of five pieces still leaves the SKU X.
  const Row rows[] = {
      {L"a_b_c_d_e_f:dlid_X", "c_e", "X"},
      {L"dlid_X", nullopt, "X"},
      {L"a_b_c_d_e_f", "c_e", nullopt},
      {L"a_b_c_d_e:dlid_X", nullopt, "X"},      // five pieces
      {L"a_b_c_d_e_f_g:dlid_X", nullopt, "X"},  // seven pieces
      {L"a_b_c_d_e_f:other", "c_e", nullopt},
      {L"a__c___:dlid_", "c_", ""},              // empty pieces kept
      {L"a_b_c_d_e_f:dlid_X:y", nullopt, nullopt},  // three parts
      {L"", nullopt, nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(row.cookie)));
    const InstallerCookie cookie = ReadInstallerCookie(row.cookie);
    EXPECT_EQ(cookie.screen_source_cookie, row.screen_source);
    EXPECT_EQ(cookie.product_sku, row.sku);
  }
}

TEST(Ga4Identifiers, TheTrackingParameterTakesThreePiecesPlainOrInBase64) {
  struct Row {
    std::wstring parameter;
    std::optional<std::string> client_id;
    std::optional<std::uint64_t> session_id;
    std::optional<std::uint64_t> session_number;
  };
  // Base64 comes in groups of four characters, so the length decides how a row is read: the 21
  // bytes of the second row encode to 28 characters and are decoded. A first piece without clid_
  // costs only the client id.
  const Row rows[] = {
      {L"clid_12-seid_2-senu_3", "12", 2, 3},  // 21 characters: no Base64 length
      {Base64("clid_12-seid_2-senu_3"), "12", 2, 3},
      {L"clid_12--seid_2-senu_3", "12", 2, 3},  // empty pieces dropped
      {L"clid_12-seid_2", nullopt, nullopt, nullopt},
      {L"clid_12-seid_2-senu_3-x", nullopt, nullopt, nullopt},
      // 20 characters: read as Base64 first, whose bytes hold no three pieces.
      {L"clid_1-seid_2-senu_3", nullopt, nullopt, nullopt},
      {L"x_1-seid_ 7-senu_+8zz", nullopt, 7, 8},
      {Base64("clid_a-seid_18446744073709551615-senu_0"), "a", 18446744073709551615u, 0},
      {L"", nullopt, nullopt, nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.parameter));
    const TrackingParameter tracking = ReadTrackingParameter(row.parameter);
    EXPECT_EQ(tracking.client_id, row.client_id);
    EXPECT_EQ(tracking.session_id, row.session_id);
    EXPECT_EQ(tracking.session_number, row.session_number);
    EXPECT_TRUE(tracking.bad_session_id.empty());
    EXPECT_TRUE(tracking.bad_session_number.empty());
  }
}

TEST(Ga4Identifiers, ANumberWithoutDigitsOrBeyond64BitsIsNamedAndLeftUnset) {
  // At 39 characters the text is read plain. The session number is 2 to the power of 64, one more
  // than 64 bits hold, and the client id survives both bad numbers.
  const TrackingParameter tracking = ReadTrackingParameter(L"clid_1-seid_x-senu_18446744073709551616");
  EXPECT_EQ(tracking.client_id, "1");
  EXPECT_EQ(tracking.session_id, nullopt);
  EXPECT_EQ(tracking.session_number, nullopt);
  EXPECT_EQ(tracking.bad_session_id, "seid_x");
  EXPECT_EQ(tracking.bad_session_number, "senu_18446744073709551616");

  struct Row {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  // Leading blanks and one sign are accepted and reading stops at the first other character. A
  // minus wraps around 2 to the power of 64, so -1 gives the largest value instead of an error.
  const Row rows[] = {
      {"42", 42},   {"  \t42abc", 42}, {"+5", 5},  {"-1", 18446744073709551615u}, {"007", 7},
      {"", nullopt}, {"-", nullopt},   {" x1", nullopt}, {"+-1", nullopt}, {"99999999999999999999", nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(ReadUnsigned64(row.text), row.value) << row.text;
}

}  // namespace
}  // namespace plx::webanalytics
