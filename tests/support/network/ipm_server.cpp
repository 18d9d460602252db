// The remote offer document and the reading of the in-product-messaging requests' queries.
#include "tests/support/network/ipm_server.h"

#include <sstream>
#include <utility>

namespace plx::testing::net {

namespace {

// The query's "key=value" parts in order.
std::vector<std::pair<std::string, std::string>> query_parts(const std::string& query) {
  // Empty parts are dropped and nothing is decoded. "a=1&&b&c=x=y" gives (a, "1"), (b, "") and (c,
  // "x=y"), because only the first "=" of a part separates its key from its value.
  std::vector<std::pair<std::string, std::string>> parts;
  std::stringstream in(query);
  for (std::string part; std::getline(in, part, '&');) {
    if (part.empty()) continue;
    const auto equals = part.find('=');
    // Without "=", equals is npos and substr(0, npos) takes the whole part as the key.
    parts.emplace_back(part.substr(0, equals), equals == std::string::npos ? std::string() : part.substr(equals + 1));
  }
  return parts;
}

// Gives 0 to 15, or -1 for a character that is no hex digit, which percent_decoded takes as the
// sign to leave the "%" as it stands.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes "%XX" to one byte and "+" to a space. A malformed or cut-off escape is copied through:
// "%41+b%zz" becomes "A b%zz", and "%4" at the end of the text stays "%4".
std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // The length test comes first, so neither digit after the "%" is read past the end of the
    // text.
    const int high = at + 2 < text.size() && text[at] == '%' ? hex_digit(text[at + 1]) : -1;
    const int low = high >= 0 ? hex_digit(text[at + 2]) : -1;
    if (high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      // Together with the loop's own step this passes all three characters of the escape.
      at += 2;
    } else {
      out += text[at] == '+' ? ' ' : text[at];
    }
  }
  return out;
}

}  // namespace

namespace {

// The remote offer page with body `body_id` and `extra` markup before its buttons.
std::string offer_document(const std::string& body_id, const std::string& extra) {
  // The leading std::string makes each following + a string concatenation. `extra` goes in as it
  // stands, so it has to be finished markup. The button ids come from the header's constants,
  // which keeps the page and the tests that look the buttons up in step.
  return std::string(
             "<html><head><style>\n"
             "body { margin: 0; padding: 12px; background: #eef4fb; font-family: sans-serif; }\n"
             "#remote_offer_text { font-size: 14px; margin-bottom: 10px; }\n"
             "button { margin-right: 8px; }\n"
             "input { width: 14px; height: 14px; margin-right: 8px; }\n"
             "</style></head>\n"
             "<body #") +
         body_id +
         ">\n"
         "<div #remote_offer_text>Browse faster with the partner browser.</div>\n" +
         extra + "<button #" + k_remote_offer_accept +
         " px_command=\"{app:offer:GoogleChrome:1}{app:offer:NextStep}\">Accept</button>\n"
         "<button #" +
         k_remote_offer_reject +
         " px_command=\"{app:offer:GoogleChrome:0}{app:offer:NextStep}\">No, thanks</button>\n"
         "</body></html>\n";
}

// The URL offer's check box (checked) accepting the installer.
std::string url_offer_box(const std::string& installer_url, const std::string& arguments, int product_id) {
  // With url U, "/silent" and 2 the command reads
  // "app:install_from_url(url=U,arguments=/silent,product_id=2)". The values are put in as given,
  // so they must hold no double quote, which would end the attribute.
  return "<input type=\"checkbox\" #url_offer checked px_command=\"app:install_from_url(url=" + installer_url +
         ",arguments=" + arguments + ",product_id=" + std::to_string(product_id) + ")\">\n";
}

// The options narrowed to the GETs whose query begins with `action` and `element`.
remote_offer_options for_element(const remote_offer_options& options, int action, int element) {
  // Works on a copy, so the caller's options keep their plain prefix. "/ipm/" with 1 and 431
  // becomes "/ipm/?action=1&p_elm=431&". The closing "&" keeps element 26 from matching 262, and
  // it also means the request must carry at least one more key after the element.
  remote_offer_options narrowed = options;
  narrowed.prefix += "?action=" + std::to_string(action) + "&p_elm=" + std::to_string(element) + "&";
  return narrowed;
}

}  // namespace

std::string remote_offer_document() { return offer_document("remote_offer_body", ""); }

// The check box stands before the accept and reject buttons, and the body id differs from the
// plain offer's, so a test can tell which of the two pages a frame has loaded.
std::string url_offer_document(const std::string& installer_url, const std::string& arguments, int product_id) {
  return offer_document("url_offer_body", url_offer_box(installer_url, arguments, product_id));
}

namespace {

// The serve functions all end here: one expectation for the GETs and one answer holding the page.
// The options' count goes to the expectation, while the delay and the hold go to the answer.
void serve_page(update_server& server, const remote_offer_options& options, std::string body) {
  expectation e;
  e.method = "GET";
  e.path = options.prefix;
  // The path is only the start of the target, since the setup appends a query that varies from
  // request to request.
  e.below = true;
  e.times = options.times;
  answer a;
  // "no-store" keeps an HTTP cache from answering a second load by itself, which would hide that
  // load from the expected number of GETs.
  a.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}};
  a.body = std::move(body);
  a.stall_head_ms = options.delay_ms;
  a.held = options.held;
  server.expect(e, a);
}

}  // namespace

// Builds its check box with the same helper as the URL offer, so both pages send the install
// command in the same form.
std::string command_page_document() {
  return std::string(
             "<html><body #command_body>\n"
             "<div #command_source>Commands of a remote page.</div>\n") +
         url_offer_box(k_url_offer_installer, "/silent", 2) + "</body></html>\n";
}

// The prefix is not narrowed to an element here, so this declaration overlaps any other one under
// the same prefix.
void serve_command_page(update_server& server, const remote_offer_options& options) {
  serve_page(server, options, command_page_document());
}

std::string uninstall_screen_document() {
  std::string body = "<html><body #uninstall_screen_body>\n<div #uninstall_screen_text>What would you like to do?</div>\n";
  // One word serves as id suffix, command argument and label: "repair" gives the id
  // "uninstall_screen_repair" and the command "app:uninstall_screen:repair".
  for (const char* choice : {"repair", "change", "uninstall"})
    body += std::string("<button #uninstall_screen_") + choice + " px_command=\"app:uninstall_screen:" + choice + "\">" +
            choice + "</button>\n";
  return body + "</body></html>\n";
}

void serve_uninstall_screen(update_server& server, const remote_offer_options& options) {
  serve_page(server, options, uninstall_screen_document());
}

void serve_remote_offer(update_server& server, const remote_offer_options& options) {
  serve_page(server, options, remote_offer_document());
}

void serve_offer_page(update_server& server, const remote_offer_options& options) {
  // 1 and 431 are the action and element that the header names for the setup's remote offer page.
  serve_page(server, for_element(options, 1, 431), remote_offer_document());
}

void serve_url_offer(update_server& server, const std::string& installer_url, const remote_offer_options& options,
                     const std::string& arguments, int product_id) {
  // Narrows to the same action and element as serve_offer_page, so under one prefix the two
  // declare the same requests.
  serve_page(server, for_element(options, 1, 431), url_offer_document(installer_url, arguments, product_id));
}

std::string remote_issue_document() {
  return std::string(
             "<html><head><style>\n"
             "body { margin: 0; padding: 12px; background: #fdf6e3; font-family: sans-serif; }\n"
             "</style></head>\n"
             "<body #") +
         k_remote_issue_body +
         ">\n"
         "<div>Another security product is installed. Remove it before you go on.</div>\n"
         "</body></html>\n";
}

void serve_remote_issue(update_server& server, const remote_offer_options& options) {
  serve_page(server, options, remote_issue_document());
}

std::string remote_survey_document() {
  return std::string(
             "<html><head><style>\n"
             "body { margin: 0; padding: 8px; background: #f4f6f8; font-family: sans-serif; }\n"
             "#remote_survey_question { font-size: 14px; margin-bottom: 8px; }\n"
             "</style></head>\n"
             "<body #") +
         k_remote_survey_body +
         ">\n"
         "<div #remote_survey_question>Why did you uninstall the product?</div>\n"
         "<button #submit_survey>Send</button>\n"
         "</body></html>\n";
}

void serve_remote_survey(update_server& server, const remote_offer_options& options) {
  // Only the survey's query, so that other documents under the same prefix stay apart.
  serve_page(server, for_element(options, 1, 262), remote_survey_document());
}

std::wstring ipm_server_value(const update_server& server, const std::string& prefix) {
  const std::string value = "127.0.0.1:" + std::to_string(server.port()) + prefix + "?";
  // Widens character by character, which is right only while the prefix is plain ASCII.
  return std::wstring(value.begin(), value.end());
}

std::vector<std::string> ipm_queries(const update_server& server, const std::string& prefix) {
  std::vector<std::string> queries;
  for (const http_request& request : server.requests()) {
    // rfind from position 0 finds the prefix only at the very start of the target, so a prefix
    // further inside does not count.
    if (request.method != "GET" || request.target.rfind(prefix, 0) != 0) continue;
    const auto mark = request.target.find('?');
    // A GET without "?" still adds an empty entry, so the size of the result equals the number of
    // matching GETs.
    queries.push_back(mark == std::string::npos ? std::string() : request.target.substr(mark + 1));
  }
  return queries;
}

// A key sent twice is listed twice, which lets a test notice duplicates.
std::vector<std::string> query_keys(const std::string& query) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : query_parts(query)) keys.push_back(key);
  return keys;
}

// The key is compared as sent and only the value is decoded. The first match wins even when it is
// empty: "a=&a=2" gives "" for "a".
std::string query_value(const std::string& query, const std::string& key) {
  for (const auto& [name, value] : query_parts(query))
    if (name == key) return percent_decoded(value);
  // A missing key looks the same as an empty value; query_keys tells the two apart.
  return {};
}

}  // namespace plx::testing::net
