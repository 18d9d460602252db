// The server definitions of the tests (see server_definitions.h).
#include "tools/repo/server_definitions.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "packages/formats/data_packer.h"
#include "packages/formats/packed_file.h"
#include "tools/sign/file_signer.h"

namespace plx::repo {

namespace {

const std::map<std::string, std::string>& class_keys() {
  static const std::map<std::string, std::string> keys = {
      {"program", "urlpgm"}, {"vps", "urlvps18"}, {"vpslite", "urlvps18lite"}, {"stats2", "stats2"},
      {"submit", "submit5"}, {"geoip", "geoIP"},  {"stats10", "stats10"}};
  return keys;
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

namespace {

// "[server<number>]", the name compared without regard to case.
bool numbered_server(const std::string& header) {
  if (header.size() < 9 || header.back() != ']') return false;
  std::string name = header.substr(1, 6);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name != "server") return false;
  const std::string number = header.substr(7, header.size() - 8);
  return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::vector<definition_file> build_server_definitions(const std::string& spec, const std::string& stats_url) {
  std::string servers, mirrors;
  std::string* target = &servers;
  std::istringstream in(spec);
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    const std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line == "servers.def:" || line == "smbupd.def:") {
      target = line == "servers.def:" ? &servers : &mirrors;
      continue;
    }
    if (line.front() == '[') {
      *target += line + "\r\n";
      if (target == &servers && !stats_url.empty() && numbered_server(line)) {
        *target += "stats2=" + stats_url + "/stats2\r\nstats10=" + stats_url + "/stats10\r\n";
      }
      continue;
    }
    const auto space = line.find_first_of(" \t");
    const auto equals = line.find('=');
    const auto key = space < equals ? class_keys().find(line.substr(0, space)) : class_keys().end();
    if (key != class_keys().end()) {
      *target += key->second + "=" + trim(line.substr(space)) + "\r\n";
    } else if (equals != std::string::npos) {
      *target += line + "\r\n";
    } else {
      throw std::runtime_error("server spec line " + std::to_string(number) +
                               ": expected [section], key=value or CLASS URL");
    }
  }
  std::vector<std::uint8_t> signed_servers(servers.begin(), servers.end());
  sign::sign_request request;
  request.kinds = {4};
  sign::sign_bytes(signed_servers, request);
  // The copy the servers publish: the signed file packed, and the packed form signed again.
  std::vector<std::uint8_t> published;
  if (mervik::PackBuffer(mervik::kPackerLzma, signed_servers, published) != 0) throw std::runtime_error("packing failed");
  sign::sign_request footer;
  footer.kinds = {5};
  sign::sign_bytes(published, footer);
  return {{L"servers.def", std::move(signed_servers)},
          {L"smbupd.def", {mirrors.begin(), mirrors.end()}},
          {L"servers.def.vpx", std::move(published)}};
}

std::vector<definition_file> build_server_definitions(const std::filesystem::path& spec_file,
                                                     const std::string& stats_url) {
  std::ifstream in(spec_file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + spec_file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return build_server_definitions(text.str(), stats_url);
}

}  // namespace plx::repo
