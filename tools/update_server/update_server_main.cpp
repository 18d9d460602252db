// update-server: the tests' local HTTPS update server as a program, for the demo and the end-to-end runs.
//
//   update-server --root DIR [--ca FILE] [--port N] [--fault PATH (--stop-after BYTES | --tamper OFFSET)]
//                 [--fault PATH [--filler-to BYTES] [--rate BYTES]] [--tampering-twin OFFSET]
//                 [--collect PREFIX[=STATUS[:HEX]]]... [--ipm PREFIX[=DELAY_MS]] [--ipm-page NAME[=DELAY_MS]]...
//
// Serves every file below DIR at "/", and below every update channel ("/~o_o~/<channel>/"), over HTTPS on
// 127.0.0.1, on a port the kernel chooses (or N: the server back on the port it had), with a certificate of
// the test authority, which it writes to FILE (default: "roots/test-ca.pem" of the machine of
// DORAD_MACHINE_ROOT, the text for the profile's "network.trusted_roots"). It prints "port N", "ca FILE",
// then one line per request ("GET /name", with " Range: ..." when the request has one) and ends on SIGTERM
// or SIGINT. On SIGUSR1 it prints "mark N" (N counting the marks) once every request that came before is
// printed, so that a caller knows which requests a run made. A fault goes on the one path PATH:
// --stop-after closes its answer after BYTES body bytes, and the server stops as soon as that request came
// (it answers nothing more, and the answer may end sooner); --tamper flips its body byte at OFFSET, every
// time; --filler-to runs its body on with filler bytes up to BYTES in all (announced as the length), a hostile
// endless answer; --rate sends it at BYTES per second. --tampering-twin adds a hostile mirror of the same tree in the same process, with the same
// certificate, on a port of its own: every answer has its body byte at OFFSET flipped; it prints
// "twin port N" after "ca FILE" and its requests as "twin GET /name". --collect answers every request (any
// method) whose path starts with PREFIX with STATUS (200 by default) and the body whose bytes HEX spells (empty by
// default: a collector's acknowledgement where the sender asks one), and prints after its
// request line each header as "  header: Name: value" and the body as "  body: TEXT", one such line per line
// of the body, or as one "  body-hex: HEX" line when it holds other control bytes; any other request
// still fails. --ipm serves the setup's remote offer document (tests/support/network/ipm_server.h) to every
// GET below PREFIX, the in-product-messaging service of a release whose IpmServer names it, after DELAY_MS
// real milliseconds (none by default: a slow service, for a person to watch); its request lines carry the
// query. --ipm-page serves one more document of the setup's frames below the --ipm prefix, to the queries of
// its action and element only, after its own DELAY_MS: "uninstall_screen" (the action page's online page,
// element 261), "survey" (the uninstall progress page's remote survey, element 262), "offer" (the remote
// offer page, element 431) or "url_offer" (the same page with the URL offer's check box, whose installer is
// this server's "/offer/setup.exe", a file of DIR, with "/silent" and product id 2).
//
// Test tooling; the main thread prints, the server's threads serve.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/strings/hex.h"
#include "tests/support/network/ipm_server.h"
#include "tests/support/network/update_server.h"

namespace {

constexpr const char* kUsage =
    "usage: update-server --root DIR [--ca FILE] [--port N] [--fault PATH (--stop-after BYTES | --tamper OFFSET)]\n"
    "                     [--fault PATH [--filler-to BYTES] [--rate BYTES]] [--tampering-twin OFFSET]\n"
    "                     [--collect PREFIX[=STATUS[:HEX]]]... [--ipm PREFIX[=DELAY_MS]]\n"
    "                     [--ipm-page (uninstall_screen | survey | offer | url_offer)[=DELAY_MS]]...\n";

// The URL offer's installer, below DIR.
constexpr char kUrlOfferInstaller[] = "/offer/setup.exe";

volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_marks = 0;

void on_signal(int) { g_stop = 1; }
void on_mark(int) { g_marks = g_marks + 1; }

// No control characters but line ends and tabs: what a line of the output can carry.
bool is_text(const std::string& body) {
  return std::all_of(body.begin(), body.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 || c == '\n' || c == '\r' || c == '\t';
  });
}

std::string hex(const std::string& bytes) {
  return plx::strings::BytesToHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), true, "");
}

bool from_hex(const std::string& text, std::string& bytes) {
  std::vector<std::uint8_t> out;
  if (!plx::strings::HexStringToBytes(text, out)) return false;
  bytes.assign(out.begin(), out.end());
  return true;
}

int usage(FILE* out, int code) {
  std::fputs(kUsage, out);
  return code;
}

bool number(const char* text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value >= 0;
}

// "TEXT=DELAY_MS" into TEXT and the delay (0 without "="); false for a delay that is no number of at most ten
// minutes.
bool split_delay(std::string& text, int& delay_ms) {
  delay_ms = 0;
  const auto equals = text.find('=');
  if (equals == std::string::npos) return true;
  long long delay = 0;
  if (!number(text.c_str() + equals + 1, delay) || delay > 600000) return false;
  text.resize(equals);
  delay_ms = static_cast<int>(delay);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path root, ca;
  std::string fault_path;
  long long stop_after = -1, tamper = -1, port = 0, twin_offset = -1, filler_to = -1, rate = -1;
  struct collected_prefix {
    std::string prefix;
    int status;
    std::string body;
  };
  std::vector<collected_prefix> collected;
  plx::testing::net::remote_offer_options ipm;
  bool serve_ipm = false;
  struct ipm_page {
    std::string name;
    int delay_ms;
  };
  std::vector<ipm_page> ipm_pages;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" && argc == 2) return usage(stdout, 0);
    if (i + 1 >= argc) return usage(stderr, 2);
    const char* value = argv[++i];
    if (option == "--root") {
      root = value;
    } else if (option == "--ca") {
      ca = value;
    } else if (option == "--port") {
      if (!number(value, port) || port > 65535) return usage(stderr, 2);
    } else if (option == "--fault") {
      fault_path = value;
    } else if (option == "--stop-after") {
      if (!number(value, stop_after)) return usage(stderr, 2);
    } else if (option == "--tamper") {
      if (!number(value, tamper)) return usage(stderr, 2);
    } else if (option == "--filler-to") {
      if (!number(value, filler_to)) return usage(stderr, 2);
    } else if (option == "--rate") {
      if (!number(value, rate) || rate == 0) return usage(stderr, 2);
    } else if (option == "--tampering-twin") {
      if (!number(value, twin_offset)) return usage(stderr, 2);
    } else if (option == "--collect") {
      std::string prefix = value;
      long long status = 200;
      std::string body;
      if (const auto equals = prefix.find('='); equals != std::string::npos) {
        std::string answer = prefix.substr(equals + 1);
        prefix.resize(equals);
        if (const auto colon = answer.find(':'); colon != std::string::npos) {
          if (!from_hex(answer.substr(colon + 1), body)) return usage(stderr, 2);
          answer.resize(colon);
        }
        if (!number(answer.c_str(), status) || status < 100 || status > 999) return usage(stderr, 2);
      }
      if (prefix.empty() || prefix[0] != '/') return usage(stderr, 2);
      collected.push_back({prefix, static_cast<int>(status), std::move(body)});
    } else if (option == "--ipm") {
      std::string prefix = value;
      int delay = 0;
      if (!split_delay(prefix, delay)) return usage(stderr, 2);
      if (prefix.size() < 2 || prefix.front() != '/' || prefix.back() != '/') return usage(stderr, 2);
      ipm.prefix = prefix;
      ipm.delay_ms = delay;
      ipm.times = -1;
      serve_ipm = true;
    } else if (option == "--ipm-page") {
      std::string name = value;
      int delay = 0;
      if (!split_delay(name, delay) ||
          (name != "uninstall_screen" && name != "survey" && name != "offer" && name != "url_offer")) {
        return usage(stderr, 2);
      }
      ipm_pages.push_back({name, delay});
    } else {
      return usage(stderr, 2);
    }
  }
  const bool faulted = stop_after >= 0 || tamper >= 0 || filler_to >= 0 || rate >= 0;
  if (root.empty() || !std::filesystem::is_directory(root) || faulted != !fault_path.empty() ||
      (stop_after >= 0 && tamper >= 0) || (!fault_path.empty() && fault_path[0] != '/') ||
      (!ipm_pages.empty() && !serve_ipm)) {
    return usage(stderr, 2);
  }
  if (ca.empty()) {
    const char* machine = std::getenv("DORAD_MACHINE_ROOT");
    if (!machine || !*machine) {
      std::fputs("update-server: no --ca FILE and no DORAD_MACHINE_ROOT\n", stderr);
      return 2;
    }
    ca = std::filesystem::path(machine) / "roots/test-ca.pem";
  }
  namespace net = plx::testing::net;
  std::filesystem::create_directories(ca.parent_path().empty() ? "." : ca.parent_path());
  std::ofstream(ca, std::ios::binary) << net::test_certificates().authority_pem;

  // Blocked before the server's threads exist, so that only this thread takes the signals.
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  struct sigaction mark {};
  mark.sa_handler = on_mark;
  sigaction(SIGUSR1, &mark, nullptr);

  std::unique_ptr<net::update_server> made;
  try {
    made = std::make_unique<net::update_server>(net::test_certificates().good, std::uint16_t(port));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "update-server: %s\n", e.what());
    return 1;
  }
  net::update_server& server = *made;
  std::unique_ptr<net::update_server> twin;
  if (twin_offset >= 0) {
    try {
      twin = std::make_unique<net::update_server>(net::test_certificates().good);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "update-server: %s\n", e.what());
      return 1;
    }
    net::answer tampered;
    tampered.corrupt_at = twin_offset;
    twin->serve_folder("/", root, tampered);
  }
  if (faulted) {
    net::expectation e;
    e.path = fault_path;
    e.times = -1;
    net::answer a;
    a.file = (root / net::below_channel(fault_path.substr(1))).lexically_normal();
    a.close_after = stop_after;
    a.corrupt_at = tamper;
    if (filler_to >= 0) a.filler_to = static_cast<unsigned long long>(filler_to);
    if (rate > 0) a.bytes_per_second = static_cast<std::size_t>(rate);
    server.expect(e, a);
  }
  for (const auto& c : collected) server.collect(c.prefix, c.status, c.body);
  // The pages of one element first: the first rule that matches answers.
  for (const ipm_page& page : ipm_pages) {
    net::remote_offer_options options = ipm;
    options.delay_ms = page.delay_ms;
    if (page.name == "survey") {
      net::serve_remote_survey(server, options);
    } else if (page.name == "offer") {
      net::serve_offer_page(server, options);
    } else if (page.name == "url_offer") {
      net::serve_url_offer(server, "https://127.0.0.1:" + std::to_string(server.port()) + kUrlOfferInstaller, options);
    } else {
      options.prefix += "?action=1&p_elm=261&";
      net::serve_uninstall_screen(server, options);
    }
  }
  if (serve_ipm) net::serve_remote_offer(server, ipm);
  server.serve_folder("/", root);
  std::printf("port %u\nca %s\n", unsigned(server.port()), ca.string().c_str());
  if (twin) std::printf("twin port %u\n", unsigned(twin->port()));
  std::fflush(stdout);

  std::size_t printed = 0;
  std::size_t twin_printed = 0;
  bool stopping = false;
  auto print_requests = [&] {
    if (twin) {
      const auto requests = twin->requests();
      for (; twin_printed < requests.size(); ++twin_printed) {
        std::printf("twin %s %s\n", requests[twin_printed].method.c_str(), requests[twin_printed].target.c_str());
      }
    }
    const auto requests = server.requests();
    for (; printed < requests.size(); ++printed) {
      const net::http_request& r = requests[printed];
      std::string line = r.method + " " + r.target;
      if (r.has_header("Range")) line += " Range: " + r.header("Range");
      std::printf("%s\n", line.c_str());
      const bool collected_request = std::any_of(collected.begin(), collected.end(), [&](const auto& c) {
        return r.target.rfind(c.prefix, 0) == 0;
      });
      if (collected_request) {
        for (const auto& [name, header_value] : r.headers) std::printf("  header: %s: %s\n", name.c_str(), header_value.c_str());
        if (is_text(r.body)) {
          // One "  body:" line per line of the body.
          std::string body = r.body;
          for (std::size_t at = body.find('\n'); at != std::string::npos; at = body.find('\n', at + 9)) {
            body.replace(at, 1, "\n  body: ");
          }
          std::printf("  body: %s\n", body.c_str());
        } else {
          std::printf("  body-hex: %s\n", hex(r.body).c_str());
        }
      }
      if (stop_after >= 0 && r.target == fault_path) stopping = true;
    }
    std::fflush(stdout);
  };
  int marks = 0;
  while (!g_stop && !stopping) {
    // A mark that arrived before the wait is answered after the requests that came before it.
    const int asked = g_marks;
    server.wait_for_requests(printed + 1, 100);
    print_requests();
    for (; marks < asked; ++marks) std::printf("mark %d\n", marks + 1);
    std::fflush(stdout);
  }
  // At once: a client's next attempt, which may follow within a millisecond on a fast machine clock, must
  // find nothing listening.
  server.stop();
  if (twin) twin->stop();
  if (stopping) std::printf("stopped after %lld bytes of %s\n", stop_after, fault_path.c_str());
  print_requests();
  return 0;
}
