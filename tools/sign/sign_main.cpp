// sign: the test tooling's signer and checker of signed files.
//
//   sign --kind K [--key N[,N...]] [--xml-comment] [--text-mode M] FILE
//       signs FILE in place: K is a kind (0, 1, 2, 4, 5, 6, 7) or a chain such as 5+1, 7+5+1, 0+0 (paired);
//       one key per kind (default: the first key the check tries); M is the text mode 0x20, 0x30 or 0x40.
//   sign verify FILE [--flags N]
//       runs the signature check with the flags (default 2) and prints the kind and key found; exits 0
//       when the file passes, 1 when it does not.
//   sign --footer F [--key N | --key-set S] [--xml-comment] FILE
//       signs FILE in place with the footer of the installed-products registry: F is 2A, 2B, 3A or 3B (text
//       or binary, digest version 2 or 3); key N (default 5) is a DSA key of 2048 bits or a P-256 key; key
//       set S picks the set's key that the engine's other sets do not accept, where one exists.
//   sign verify-footer FILE [--key-set N]
//       checks that footer with key set N (default 10); exits 0 when it verifies, 1 when it does not.
//   sign certificate-table FILE
//       adds to the PE image FILE, after everything it holds, a certificate table as Authenticode signing
//       does (entry and checksum set).
//   sign --help
//       prints the usage and exits 0.
// FILE is a Windows path on the machine of DORAD_MACHINE_ROOT ("C:\...") or a host path.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/generic_file/generic_file.h"
#include "base/signing/signature_check.h"
#include "platform/processes/program_usage.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "products/signed_footer/signed_footer.h"
#include "tools/sign/file_signer.h"
#include "tools/sign/footer_signer.h"
#include "tools/sign/host_files.h"
#include "tools/sign/pe_image.h"

namespace {

using plx::platform::to_utf8;
using plx::sign::host_file;
using plx::sign::is_windows_path;
using plx::sign::read_all;
using plx::sign::write_all;

int usage() {
  std::fputs(program_usage(), stderr);
  return 2;
}

std::uint32_t number(const std::wstring& text) {
  const std::string narrow = to_utf8(text);
  char* end = nullptr;
  const unsigned long value = std::strtoul(narrow.c_str(), &end, 0);
  if (narrow.empty() || *end != 0) throw std::invalid_argument("not a number: " + narrow);
  return std::uint32_t(value);
}

int cmd_sign(int argc, wchar_t** argv) {
  plx::sign::sign_request request;
  plx::sign::footer_request footer;
  bool with_footer = false;
  int key_set = -1;
  std::wstring file;
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == L"--footer" && has_value) {
      footer.form = to_utf8(argv[++i]);
      with_footer = true;
    } else if (a == L"--kind" && has_value) {
      request.kinds = plx::sign::parse_kinds(to_utf8(argv[++i]));
    } else if (a == L"--key" && has_value) {
      std::wstring list = argv[++i];
      for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = list.find(L',', at);
        request.keys.push_back(int(number(list.substr(at, comma == std::wstring::npos ? comma : comma - at))));
        if (comma == std::wstring::npos) break;
        at = comma + 1;
      }
    } else if (a == L"--key-set" && has_value) {
      key_set = int(number(argv[++i]));
    } else if (a == L"--xml-comment") {
      request.xml_comment = true;
    } else if (a == L"--text-mode" && has_value) {
      request.text_mode = number(argv[++i]);
    } else if (file.empty() && a.rfind(L"--", 0) != 0) {
      file = a;
    } else {
      return usage();
    }
  }
  if (file.empty() || (request.kinds.empty() && !with_footer) || (with_footer && !request.kinds.empty())) {
    return usage();
  }
  const std::string host = host_file(file);
  auto bytes = read_all(host);
  if (with_footer) {
    if (request.keys.size() > 1 || (key_set >= 0 && !request.keys.empty())) return usage();
    if (!request.keys.empty()) footer.key = request.keys[0];
    if (key_set >= 0) footer.key = plx::sign::key_of_set(key_set);
    footer.xml_comment = request.xml_comment;
    plx::sign::sign_with_footer(bytes, footer);
  } else {
    plx::sign::sign_bytes(bytes, request);
  }
  write_all(host, bytes);
  return 0;
}

int cmd_verify(int argc, wchar_t** argv) {
  std::wstring file;
  DWORD flags = 2;
  for (int i = 2; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--flags" && i + 1 < argc) {
      flags = number(argv[++i]);
    } else if (file.empty()) {
      file = a;
    } else {
      return usage();
    }
  }
  if (file.empty()) return usage();
  // A host file is checked as a memory block; a machine path as the system checks files.
  std::vector<std::uint8_t> bytes;
  plx::root::CGenericFile object;
  if (is_windows_path(file)) {
    // A pipe or device would hold the check forever: only regular files are opened.
    plx::sign::require_regular_file(host_file(file));
    if (plx::root::OpenForSignatureCheck(object, file.c_str()) != ERROR_SUCCESS) {
      std::printf("cannot open %s\n", to_utf8(file).c_str());
      return 1;
    }
  } else {
    // A memory block's length is 32 bits: a larger file is refused before it is read, not checked in part.
    std::error_code error;
    if (std::filesystem::file_size(to_utf8(file), error) > 0xFFFFFFFFull && !error) {
      throw std::runtime_error("too large to check as one block: " + to_utf8(file));
    }
    bytes = read_all(to_utf8(file));
    object.AttachMemory(bytes.data(), DWORD(bytes.size()), false);
  }
  plx::root::signature_block_result block;
  const bool located = plx::root::find_signature_block(object, flags, true, block);
  int key = 0;
  const bool passed = plx::root::DSA_FileVerifyWithSigCompare(nullptr, nullptr, &object, flags | 0x1000, &key,
                                                              nullptr, nullptr);
  std::printf("kind %d key %d %s\n", located ? block.kind : -1, key, passed ? "passed" : "failed");
  return passed ? 0 : 1;
}

int cmd_verify_footer(int argc, wchar_t** argv) {
  std::wstring file;
  int key_set = 10;
  for (int i = 2; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--key-set" && i + 1 < argc) {
      key_set = int(number(argv[++i]));
    } else if (file.empty()) {
      file = a;
    } else {
      return usage();
    }
  }
  if (file.empty()) return usage();
  const auto bytes = read_all(host_file(file));
  const bool passed = plx::lumic::verify_signed_buffer(key_set, bytes.data(), bytes.size());
  std::printf("key set %d %s\n", key_set, passed ? "passed" : "failed");
  return passed ? 0 : 1;
}

// What Authenticode signing does to an image, after any trailer of our own: an 8-byte-aligned table of one
// placeholder certificate entry, the security-directory entry pointing at it and a new checksum.
int cmd_certificate_table(int argc, wchar_t** argv) {
  if (argc != 3) return usage();
  const std::string host = host_file(argv[2]);
  auto bytes = read_all(host);
  std::vector<std::uint8_t> table = {16, 0, 0, 0, 0x00, 0x02, 0x02, 0x00, 'P', 'L', 'X', 'c', 'e', 'r', 't', 0};
  if (!plx::sign::add_certificate_table(bytes, table, 0x5A17C0DE)) {
    std::fprintf(stderr, "sign: not a PE image: %s\n", host.c_str());
    return 1;
  }
  write_all(host, bytes);
  return 0;
}

}  // namespace

const char* program_usage() {
  return "usage: sign --kind K [--key N[,N...]] [--xml-comment] [--text-mode M] FILE\n"
         "       sign verify FILE [--flags N]\n"
         "       sign --footer 2A|2B|3A|3B [--key N] [--xml-comment] FILE\n"
         "       sign verify-footer FILE [--key-set N]\n"
         "       sign certificate-table FILE\n";
}

int wmain(int argc, wchar_t** argv) {
  const plx::sign::root_start root;
  try {
    if (argc >= 2 && std::wstring(argv[1]) == L"verify") return cmd_verify(argc, argv);
    if (argc >= 2 && std::wstring(argv[1]) == L"verify-footer") return cmd_verify_footer(argc, argv);
    if (argc >= 2 && std::wstring(argv[1]) == L"certificate-table") return cmd_certificate_table(argc, argv);
    return cmd_sign(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sign: %s\n", e.what());
    return 2;
  }
}
