// The server lists of "servers.def" (see servers.h).
#include "net/download/servers/servers.h"

#include "net/transport/win_http.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cwctype>

#include "base/ini/ini_file.h"
#include "base/log/front_end.h"
#include "base/signing/verified_file.h"
#include "net/dns/dns_resolver.h"
#include "net/http/settings/network_settings.h"
#include "net/transport/split_url.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace plx::downloader {

namespace {

// Turns a server list file into URLs grouped by class, learns addresses for their hosts and picks
// one URL at random. Load fills `urls` through LoadSection and AddUrl; ResolveHosts adds DNS
// answers to `addresses`; ChooseUrl combines both and stores its pick in `chosen`, from which
// GetUrl builds the final URL. The last three work on `currentClass`, which the owner must set
// first. Unless the choice is by host name, a host needs a known address before ChooseUrl can pick
// it.
log::LogSite site(int line) { return log::LogSite("servers", "0E899530", line); }

const wchar_t* const k_classes[] = {L"program", L"vps", L"vpslite", L"stats2", L"submit", L"geoip", L"stats10"};

bool KnownClass(const std::wstring& name) {
  return std::find(std::begin(k_classes), std::end(k_classes), name) != std::end(k_classes);
}

bool StartsWithHttps(const std::wstring& url) { return url.rfind(L"https", 0) == 0; }

// `size` must not be zero, as it is the divisor; callers check for an empty container first.
std::size_t RandomIndex(std::size_t size) { return static_cast<std::size_t>(std::rand()) % size; }

// Erases random elements until `maximum` are left; a maximum of 0 empties the set, and a smaller
// set stays whole.
template <class Set>
void KeepAtRandom(Set& set, unsigned maximum) {
  while (set.size() > maximum) set.erase(std::next(set.begin(), static_cast<long>(RandomIndex(set.size()))));
}

// The numbers n of the sections named "server<n>" as "%d" writes n (no sign, no leading zero), ascending: only
// the sections that exist are visited, whatever count the file claims.
std::vector<std::int32_t> NumberedSections(const ini::ini_section& root) {
  std::vector<std::int32_t> numbers;
  for (const auto& [name, section] : root.sections()) {
    // Six letters plus one to ten digits. The upper bound keeps std::stoll below from overflowing;
    // ten digits can still exceed 32 bits, so "server4294967295" passes here and is dropped by the
    // range test.
    if (name.size() <= 6 || name.size() > 16 || !ini::same_name(std::wstring_view(name).substr(0, 6), L"server"))
      continue;
    const std::wstring digits = name.substr(6);
    if (!std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) continue;
    if (digits.size() > 1 && digits[0] == L'0') continue;
    const long long n = std::stoll(digits);
    if (n <= 0x7FFFFFFF) numbers.push_back(static_cast<std::int32_t>(n));
  }
  // Load stops at the first number that reaches its count and so needs numeric order; sorted as
  // text, "server10" would come before "server2".
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

}  // namespace

Servers& Servers::operator=(const Servers& other) {
  urls = other.urls;
  addresses = other.addresses;
  // Both lists now share the ChosenUrl objects. ChooseUrl replaces the pointer and leaves the old
  // object alone, so a later choice in one list does not show in the other.
  chosen = other.chosen;
  currentClass = other.currentClass;
  programKey = other.programKey;
  raProgramKey = other.raProgramKey;
  return *this;
}

bool Servers::ReadFile(const std::wstring& path, bool checkSignature, ini::ini_section& root) const {
  const std::string name = platform::to_utf8(path);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    log::Error(site(__LINE__), "Load: file '{}' does not exist.", name);
    return false;
  }
  ini::ini_file file;
  bool parsed = false;
  if (checkSignature) {
    // One read: the bytes verified are the bytes parsed.
    std::vector<std::uint8_t> bytes;
    if (root::ReadVerifiedFile(path, nullptr, 2, bytes) != 0) {
      log::Error(site(__LINE__), "Load: file '{}' has invalid signature.", name);
      return false;
    }
    parsed = file.load_from_buffer(bytes);
  } else {
    log::Debug(site(__LINE__), "Disabled checking of signature for file '{}'.", name);
    parsed = file.load(path);
  }
  if (!parsed) {
    log::Error(site(__LINE__), "Load: file '{}' cannot be loaded. It does not have INI format.", name);
    return false;
  }
  root = file;
  return true;
}

bool Servers::Load(const std::wstring& path, bool checkSignature, std::int32_t productType, const std::wstring*) {
  ini::ini_section root;
  if (!ReadFile(path, checkSignature, root)) return false;
  // Cleared only after the new file was read and parsed, which is what keeps the old lists on
  // failure.
  Clear();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // Must be set before the first LoadSection call, which looks up the "program" URL under this
  // key.
  programKey = productType == 17 ? (raProgramKey ? L"urlpgmra" : L"urlpgmbiz") : L"urlpgm";
  log::Notice(site(__LINE__), "Load: '{}' key used as the program repository.", platform::to_utf8(programKey));
  for (const wchar_t* fallback : {L"serverHttpsFallback", L"serverIpFallback", L"serverIpv6"}) {
    if (const auto* section = root.find_section_or_null(fallback)) LoadSection(*section);
  }
  const std::int32_t count = root.find_section(L"servers").get_int(L"count", 0);
  for (const std::int32_t n : NumberedSections(root)) {
    // Numbers start at 0: with a count of 3, server0 to server2 are loaded and server3 ends the
    // loop. Without a count, only the fallback sections above contribute.
    if (n >= count) break;
    LoadSection(*root.find_section_or_null(L"server" + std::to_wstring(n)));
  }
  log::Info(site(__LINE__), "Server definition(s) loaded from '{}'", platform::to_utf8(path));
  return true;
}

void Servers::Clear() {
  urls.clear();
  chosen.clear();
  currentClass.clear();
}

void Servers::LoadSection(const ini::ini_section& section) {
  const std::pair<std::wstring, const wchar_t*> keys[] = {
      {programKey, L"program"}, {L"urlvps18", L"vps"},  {L"urlvps18lite", L"vpslite"}, {L"stats2", L"stats2"},
      {L"submit5", L"submit"},  {L"geoIP", L"geoip"}, {L"stats10", L"stats10"}};
  // A key the section lacks yields an empty URL, which AddUrl ignores.
  for (const auto& [key, urlClass] : keys) AddUrl(urlClass, section.get_string(key, L""));
}

void Servers::AddUrl(const std::wstring& urlClass, const std::wstring& url) {
  if (!KnownClass(urlClass) || url.empty()) return;
  std::wstring host, scheme, path;
  std::uint16_t port = 0;
  SplitUrl(url, host, port, scheme, path);
  IpAddress address;
  const bool literal = address.FromString(platform::to_utf8(host)) && address.valid();
  // A literal host is entered as its own address, so ChooseUrl finds one for it without any DNS
  // query.
  if (literal) addresses[host].insert(address);
  urls[urlClass].insert({url, literal, host});
  // Only these hosts may lose hosts-file entries before a WinHTTP download.
  RegisterServerListHost(host);
}

bool Servers::Merge(const HostAddresses& answer) {
  for (const auto& [host, found] : answer) {
    auto& known = addresses[platform::from_utf8(host)];
    for (const auto& bytes : found) known.insert(IpAddress(bytes));
  }
  return !answer.empty();
}

bool Servers::ResolvePasses(const std::vector<std::string>& servers, const std::vector<std::string>& hosts,
                            unsigned budgetMs, bool count_ipv6) {
  bool found = false;
  for (const int family : {HostFamilyIPv4, HostFamilyIPv6}) {
    DnsResolver resolver(servers, DnsResolver::Ares | DnsResolver::System);
    for (const auto& host : hosts) resolver.AddHosts(host, family);
    // Each pass gets a quarter of the budget, because ResolveHosts may run two passes over the
    // public resolvers and two more over the machine's own: 8000 ms gives 2000 ms a pass.
    const bool answered = Merge(resolver.Resolve(budgetMs / 4));
    // IPv6 answers are merged in either case; `count_ipv6` decides only whether they count as
    // success. When the public resolvers give nothing but IPv6, ResolveHosts therefore goes on to
    // the machine's resolvers.
    if (family == HostFamilyIPv4 || count_ipv6) found = found || answered;
  }
  return found;
}

bool Servers::ResolveHosts(unsigned maxPlain, unsigned maxSecure, bool usePublicResolvers, unsigned budgetMs) {
  const auto entries = urls.find(currentClass);
  if (entries == urls.end()) return false;
  std::set<UrlEntry> plain, secure;
  for (const auto& e : entries->second) {
    if (!e.ipLiteral) (StartsWithHttps(e.url) ? secure : plain).insert(e);
  }
  // The limits count URLs and apply before known hosts are dropped, so a draw that hits only known
  // hosts sends no query even if other hosts are still unresolved.
  KeepAtRandom(plain, maxPlain);
  KeepAtRandom(secure, maxSecure);
  plain.insert(secure.begin(), secure.end());
  std::vector<std::string> hosts;
  for (const auto& e : plain) {
    const auto known = addresses.find(e.host);
    // An empty set counts as unknown, since Merge creates the entry even when a host came back
    // without addresses.
    if (known != addresses.end() && !known->second.empty()) continue;
    const std::string host = platform::to_utf8(e.host);
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
  }
  // Nothing to learn: the class's names are known already or its URLs are all address literals.
  if (hosts.empty()) return !entries->second.empty();
  if (usePublicResolvers) {
    std::vector<std::string> resolvers;
    for (const auto& server : net::GetNetworkSettings().publicDnsServers) resolvers.push_back(platform::to_utf8(server));
    if (!resolvers.empty() && ResolvePasses(resolvers, hosts, budgetMs, false)) return true;
  }
  return ResolvePasses({}, hosts, budgetMs, true);
}

bool Servers::ChooseUrl(const bool* ipv6, const bool* https, bool byHostName, const std::set<std::wstring>* excluded) {
  // The family is told by address length, 16 bytes for IPv6 and 4 for IPv4; a null `ipv6` accepts
  // both.
  auto family_fits = [ipv6](const IpAddress& a) { return !ipv6 || a.bytes().size() == (*ipv6 ? 16u : 4u); };
  std::vector<const UrlEntry*> candidates;
  if (const auto entries = urls.find(currentClass); entries != urls.end()) {
    for (const auto& e : entries->second) {
      if (https && StartsWithHttps(e.url) != *https) continue;
      if (excluded && excluded->count(e.url)) continue;
      if (!byHostName) {
        const auto known = addresses.find(e.host);
        if (known == addresses.end() || known->second.empty()) continue;
        if (std::none_of(known->second.begin(), known->second.end(), family_fits)) continue;
      }
      // Pointers into the set stay valid because nothing below changes `urls`.
      candidates.push_back(&e);
    }
  }
  // Failure leaves `chosen` untouched, so GetUrl goes on returning the class's earlier choice, if
  // there was one.
  auto no_suitable = [&] {
    log::Warning(site(__LINE__), "There is no suitable url for '{}' with {} and {}", platform::to_utf8(currentClass),
                 https ? (*https ? "https" : "http") : "(http or https)",
                 ipv6 ? (*ipv6 ? "IPv6" : "IPv4") : "(IPv4 or IPv6)");
    return false;
  };
  if (candidates.empty()) return no_suitable();
  const UrlEntry& pick = *candidates[RandomIndex(candidates.size())];
  auto choice = std::make_shared<ChosenUrl>();
  choice->url = pick.url;
  if (!byHostName) {
    std::vector<IpAddress> fitting;
    for (const auto& a : addresses[pick.host]) {
      if (family_fits(a)) fitting.push_back(a);
    }
    // Guards RandomIndex against a size of zero.
    if (fitting.empty()) return no_suitable();
    const IpAddress& address = fitting[RandomIndex(fitting.size())];
    log::Info(site(__LINE__), "'{}' with [{}] chosen for '{}'", platform::to_utf8(pick.url),
              pick.ipLiteral ? std::string("-") : address.ToString(), platform::to_utf8(currentClass));
    if (!pick.ipLiteral) choice->address = address;
  }
  chosen[currentClass] = choice;
  return true;
}

std::shared_ptr<ChosenUrl> Servers::GetUrl(const std::wstring& relative) const {
  const auto found = chosen.find(currentClass);
  if (found == chosen.end() || !found->second) return nullptr;
  auto url = std::make_shared<ChosenUrl>(*found->second);
  if (!relative.empty()) {
    if (url->url.empty() || url->url.back() != L'/') url->url += L'/';
    url->url += relative;
  }
  return url;
}

}  // namespace plx::downloader
