// The engine's server lists. `Servers` reads the signed "servers.def" (docs/formats/servers-def.md): URLs by URL
// class ("program", "vps", "vpslite", "stats2", "submit", "geoip", "stats10"); it resolves their host names
// with the download layer's resolvers, first over the public resolvers, and chooses one URL and one address
// of a class at random under constraints of scheme and address family. `Mirrors` (mirrors.h) reads the
// unsigned "smbupd.def" the same way. Known addresses only ever accumulate.
//
// Threading: no lock; one owner uses a list from one thread at a time. The random numbers are the C
// runtime's, seeded by Load.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "net/download/servers/chosen_url.h"
#include "net/transport/ip_address.h"

namespace plx::ini {
class ini_section;
}

namespace plx::downloader {

class Servers {
 public:
  struct UrlEntry {
    std::wstring url;
    bool ipLiteral = false;
    std::wstring host;
    // By host, then the flag (false first), then the URL.
    bool operator<(const UrlEntry& other) const {
      return std::tie(host, ipLiteral, url) < std::tie(other.host, other.ipLiteral, other.url);
    }
  };

  Servers() = default;
  Servers(const Servers&) = default;
  virtual ~Servers() = default;
  // Copies the lists, the addresses, the choices and the keys; a mirror's flags are not part of it.
  Servers& operator=(const Servers& other);

  // Loads a "servers.def"; false, with the lists unchanged, for a missing file, a failed signature check or a
  // file that is no INI. `unused` is not read.
  virtual bool Load(const std::wstring& path, bool checkSignature, std::int32_t productType,
                    const std::wstring* unused);
  // Empties the lists and choices; the addresses and keys stay.
  virtual void Clear();

  // Adds one URL to a class (one of the seven); empty URLs and other classes are ignored.
  void AddUrl(const std::wstring& urlClass, const std::wstring& url);
  void LoadSection(const ini::ini_section& section);

  // Resolves at most maxPlain plain and maxSecure "https" hosts of `currentClass` not known yet, at random,
  // first over the public resolvers of the network settings when asked (none skips that pass); true when
  // something was learnt or nothing was needed (every name known, or every URL an address literal).
  bool ResolveHosts(unsigned maxPlain, unsigned maxSecure, bool publicResolvers, unsigned budgetMs);
  // Chooses a URL of `currentClass` (and one of its host's addresses unless byHostName) passing the scheme and
  // family constraints that are given, never one of `excluded` (URLs as the class lists them).
  bool ChooseUrl(const bool* ipv6, const bool* https, bool byHostName,
                 const std::set<std::wstring>* excluded = nullptr);
  // The choice of `currentClass` with `relative` appended after one "/", or null without a choice.
  std::shared_ptr<ChosenUrl> GetUrl(const std::wstring& relative) const;

  std::map<std::wstring, std::set<UrlEntry>> urls;
  std::map<std::wstring, std::set<IpAddress>> addresses;
  std::map<std::wstring, std::shared_ptr<ChosenUrl>> chosen;
  std::wstring currentClass;
  std::wstring programKey;
  bool raProgramKey = true;

 private:
  // The parsed file, after the existence and (when asked) the signature check; false after logging.
  bool ReadFile(const std::wstring& path, bool checkSignature, ini::ini_section& root) const;
  // Merges a resolver's answer into `addresses`; true when it names at least one host.
  bool Merge(const std::map<std::string, std::set<std::vector<std::uint8_t>>>& answer);
  // The IPv4 pass then the IPv6 pass over `servers`; true when the IPv4 pass found something (or, for the
  // machine's resolvers, either pass).
  bool ResolvePasses(const std::vector<std::string>& servers, const std::vector<std::string>& hosts,
                     unsigned budgetMs, bool count_ipv6);
};

}  // namespace plx::downloader
