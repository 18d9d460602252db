// The local in-product-messaging server of the setup GUI's tests: the strict update server (update_server.h)
// serving, under a path prefix, the remote offer document that the intro page loads into its "remote_offer"
// frame, and the queries of the requests it got, for the test to check the address's keys.
//
// The setup forms the address as "<scheme>://" + the IpmServer value + the query ("action=1&p_elm=76&…"), so
// the value is host, port and path with the "?" and no scheme (ipm_server_value). The scheme is "https"
// unless the engine's config.def lists the element in "[Common] IpmProtocolHttp" (the setup's notify double
// answers as it is told): an HTTPS server is made with an identity of test_certificates.h and the machine
// trusts its authority through "network.trusted_roots" (install_test_authority); a plain server serves "http".
//
// The document is self-contained (no sheet, image or script to fetch), so one showing of the intro is one
// request, and the strict server fails a test for any other. Its buttons carry the px_command pairs the
// setup application runs for a remote offer: accept "{app:offer:GoogleChrome:1}{app:offer:NextStep}" and
// reject "{app:offer:GoogleChrome:0}{app:offer:NextStep}" (the decision first, then the wizard moves on).
//
// Thread safety: as the update server's: any thread while it runs.
#pragma once

#include <string>
#include <vector>

#include "tests/support/network/update_server.h"

namespace plx::testing::net {

inline constexpr char k_ipm_prefix[] = "/ipm/";

// The ids of the document's elements.
inline constexpr char k_remote_offer_accept[] = "remote_offer_accept";
inline constexpr char k_remote_offer_reject[] = "remote_offer_reject";

struct remote_offer_options {
  std::string prefix = k_ipm_prefix;  // the path before the query: "/" first and last
  int times = 1;                      // GETs the test expects (strict); -1: any number
  int delay_ms = 0;                   // real milliseconds before the answer (a slow service, for a person)
  bool held = false;                  // the answer waits for update_server::release_held() (for tests)
};

// The remote offer page: its body "remote_offer_body", a text and the accept and reject buttons.
std::string remote_offer_document();

// Declares the GETs of the document under `options.prefix` (any query) and their answer.
void serve_remote_offer(update_server& server, const remote_offer_options& options = {});

// The same document as the remote offer page of the setup (page 9: action 1, element 431): GETs under
// `options.prefix` whose query begins with that action and element, so that other documents of the prefix
// stay apart.
void serve_offer_page(update_server& server, const remote_offer_options& options = {});

// The URL offer: the remote offer document (body "url_offer_body") with the check box "url_offer" (checked)
// whose command accepts `installer_url` with `arguments` and `product_id`
// ("app:install_from_url(url=…,arguments=…,product_id=…)").
std::string url_offer_document(const std::string& installer_url, const std::string& arguments = "/silent",
                               int product_id = 2);
// Declares the GETs of that document as the setup's remote offer page (as serve_offer_page) and their answer.
void serve_url_offer(update_server& server, const std::string& installer_url, const remote_offer_options& options = {},
                     const std::string& arguments = "/silent", int product_id = 2);

// A remote page of the setup's frames that sends application commands: an element "command_source" for the
// commands a test sends in its name, and the URL offer's check box "url_offer" (checked) whose command accepts
// the installer k_url_offer_installer with the arguments "/silent" and the product id 2.
inline constexpr char k_url_offer_installer[] = "https://downloads.dorad.test/offer/setup.exe";
std::string command_page_document();
// Declares the GETs of that page under `options.prefix` (any query) and their answer.
void serve_command_page(update_server& server, const remote_offer_options& options = {});

// The online uninstall screen (element 261) of the action page: its body "uninstall_screen_body" and the
// buttons "uninstall_screen_repair", "uninstall_screen_change" and "uninstall_screen_uninstall" whose
// px_command are "app:uninstall_screen:repair", ":change" and ":uninstall".
std::string uninstall_screen_document();
// Declares the GETs of that page under `options.prefix` (any query) and their answer.
void serve_uninstall_screen(update_server& server, const remote_offer_options& options = {});

// The compatibility page's remote page of an issue about another product (element 469, the issue's remote
// argument after the address's keys): its body "remote_issue_body" and a text. The options are the remote
// offer's (a delay, or an answer held for the test).
inline constexpr char k_remote_issue_body[] = "remote_issue_body";
std::string remote_issue_document();
// Declares the GETs of that page under `options.prefix` (any query) and their answer.
void serve_remote_issue(update_server& server, const remote_offer_options& options = {});

// The remote survey that the uninstall progress page loads into its "remote_survey_frame" (action 1, element
// 262): its body "remote_survey_body", a question and the "submit_survey" button.
inline constexpr char k_remote_survey_body[] = "remote_survey_body";
std::string remote_survey_document();

// Declares the GETs of the survey under `options.prefix` whose query begins with its action and element (so
// that other documents of the same prefix stay apart) and their answer; the options are the offer's.
void serve_remote_survey(update_server& server, const remote_offer_options& options = {});

// The IpmServer value for `server`: "127.0.0.1:<port><prefix>?".
std::wstring ipm_server_value(const update_server& server, const std::string& prefix = k_ipm_prefix);

// The queries (the text after the first "?", as sent) of the GETs under `prefix`, in arrival order.
std::vector<std::string> ipm_queries(const update_server& server, const std::string& prefix = k_ipm_prefix);

// The key names of a query in order, as sent ("action", "p_elm", …).
std::vector<std::string> query_keys(const std::string& query);
// The percent-decoded value of the first `key` of a query; empty when it is not there.
std::string query_value(const std::string& query, const std::string& key);

}  // namespace plx::testing::net
