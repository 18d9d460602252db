// The download wrapper's object and its central download (see dld_wrapper.h).
#include "net/download/dld_wrapper.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "base/helpers/file_content.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "net/download/content_check.h"
#include "net/download/streams/file_out_stream.h"
#include "net/transport/curl.h"
#include "net/transport/transfer_outcome.h"
#include "net/transport/win_http.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"

namespace plx::downloader {

namespace {

// Fetches one file by trying connection types in turn until its bytes pass the signature check,
// and replaces the target only then. Get drives the loop: it passes over ignored types, resolves
// the hosts, makes one transfer into the partial file, checks it, and either moves it into place
// or lets Step pick the next type. The result `R` lives across attempts, so a failure stands until
// a later attempt overwrites it. The type reached is stored per URL class and is where the next
// download of that class starts, while `runEnd_` bounds the downloads of the object together.
log::LogSite site(int line) { return log::LogSite("dldwrap", "4A4B20A4", line); }

constexpr std::uint32_t k_dns_resolving = 10111;
constexpr const char* k_user_agent = "dorad! Vavovorav (mervik)";

// Names (as "Mervik_IgnoredDownloadTypes" lists them) and log texts of the types 2 to 7.
struct TypeText {
  const wchar_t* name;
  const char* ignored;
  const char* switched;
};
// Rows follow the order of DownloadType, because TextOf indexes them with t - 2: type 5 reads row
// 3, "Dwn_WinHttp_IPv6". A new type needs its row at the matching place.
const TypeText k_types[] = {
    {L"Dwn_Curl_IPv4", "HttpGet: download type Curl IPv4 ignored!", "HttpGet: download type switched to Curl IPv4"},
    {L"Dwn_WinHttp_IPv4", "HttpGet: download type WinHttp IPv4 ignored!",
     "HttpGet: download type switched to WinHttp IPv4"},
    {L"Dwn_Curl_IPv6", "HttpGet: download type Curl IPv6 ignored!", "HttpGet: download type switched to Curl IPv6"},
    {L"Dwn_WinHttp_IPv6", "HttpGet: download type WinHttp IPv6 ignored!",
     "HttpGet: download type switched to WinHttp IPv6"},
    {L"Dwn_Curl_IPv4_ssl", "HttpGet: download type Curl IPv4 SSL ignored!",
     "HttpGet: download type switched to Curl IPv4 SSL"},
    {L"Dwn_Curl_IPv6_ssl", "HttpGet: download type Curl IPv6 SSL ignored!",
     "HttpGet: download type switched to Curl IPv6 SSL"},
};

// Guards TextOf: type 1 has no row, so it must be tested here before its text or its ignored state
// is looked up.
bool Named(std::int32_t t) { return t >= DldWrapper::kCurlIPv4 && t <= DldWrapper::kCurlIPv6Ssl; }
const TypeText& TextOf(std::int32_t t) { return k_types[t - DldWrapper::kCurlIPv4]; }
bool IsWinHttp(std::int32_t t) { return t == DldWrapper::kWinHttpIPv4 || t == DldWrapper::kWinHttpIPv6; }
bool IsIPv6(std::int32_t t) {
  return t == DldWrapper::kCurlIPv6 || t == DldWrapper::kWinHttpIPv6 || t == DldWrapper::kCurlIPv6Ssl;
}
bool IsSsl(std::int32_t t) { return t == DldWrapper::kCurlIPv4Ssl || t == DldWrapper::kCurlIPv6Ssl; }

// The next type of the chain: 1 → 2 → 3 → 4 → 5, then 2 again for the second round (marking it) or 6 → 7.
// False after 7: the chain has ended.
bool Step(std::int32_t& t, bool& s) {
  if (t == DldWrapper::kCurlIPv6Ssl) return false;
  if (t == DldWrapper::kWinHttpIPv6) {
    if (s) {
      t = DldWrapper::kCurlIPv4Ssl;
    } else {
      s = true;
      t = DldWrapper::kCurlIPv4;
    }
    return true;
  }
  ++t;
  return true;
}

// Results returned as they are, whatever the connection: the file itself is wrong, or the user ended the call.
bool EndsAsItIs(std::uint32_t r) {
  return r == AE_SIGNATURE_INVALID || r == AE_PACKAGE_MISMATCH || r == AE_BROKEN_PACKAGE || r == AE_CANCELLED;
}

}  // namespace

// The settings are read in sequence inside one try block, so an exception keeps what was already
// read and leaves the rest at their defaults. `progress` is kept as a plain pointer that the
// destructor does not free; it must outlive the wrapper.
DldWrapper::DldWrapper(IDownloadProgress* progress) : progress_(progress) {
  try {
    const std::wstring key = ProductRegistrySubkey();
    std::vector<std::wstring> names;
    if (registry::get_multi_string(HKEY_LOCAL_MACHINE, key.c_str(), L"Mervik_IgnoredDownloadTypes", names)) {
      ignoredTypes.insert(names.begin(), names.end());
    }
    // The bounds are settings of the product's key; a value missing, of another type or zero keeps the default.
    std::uint64_t limit = 0;
    if (registry::get_qword(HKEY_LOCAL_MACHINE, key.c_str(), L"Mervik_DownloadSizeLimit", limit) && limit != 0) {
      bounds.unknownSize = limit;
    }
    DWORD value = 0;
    if (registry::get_dword(HKEY_LOCAL_MACHINE, key.c_str(), L"Mervik_DownloadFloorRate", value) && value != 0) {
      bounds.floorRate = value;
    }
    if (registry::get_dword(HKEY_LOCAL_MACHINE, key.c_str(), L"Mervik_DownloadMargin", value) && value != 0) {
      bounds.marginMs = value;
    }
  } catch (const exceptions::detail::base&) {
    // Without a product key nothing is ignored and the bounds keep their defaults.
  }
}

// `typeMemory`, `runEnd_` and `lock_` are left out on purpose of the list: the copy begins with
// the default type, has a lock of its own, and its run time starts with its own first download.
DldWrapper::DldWrapper(const DldWrapper& other)
    : bounds(other.bounds),
      statistics(other.statistics),
      requestOptions(other.requestOptions),
      proxySettings(other.proxySettings),
      ignoredTypes(other.ignoredTypes),
      progress_(other.progress_) {
  servers = other.servers;
  mirrors = other.mirrors;
  // Both flags are set explicitly, so the copy has them whatever the assignment of the list itself
  // carries over.
  mirrors.enabled = other.mirrors.enabled;
  mirrors.noFallback = other.mirrors.noFallback;
}

DldWrapper::~DldWrapper() = default;

std::uint32_t DldWrapper::HttpGet(const std::wstring& relativePath, const std::wstring& targetFile, bool resume,
                                  UpdateSrcType source, bool compressed, const std::vector<std::uint8_t>& expected,
                                  std::uint64_t knownSize) {
  return Get(relativePath, targetFile, resume, source, compressed, expected, nullptr, knownSize);
}

std::wstring DldWrapper::PartialName(const std::wstring& targetFile) { return targetFile + L".part"; }

HttpBase::Clock::time_point DldWrapper::TransferDeadline(std::uint64_t size) {
  const auto now = HttpBase::Clock::now();
  // Set once and not moved afterwards: the first transfer starts the clock for the later ones,
  // whatever their size.
  if (!runEnd_) runEnd_ = now + std::chrono::milliseconds(bounds.runMs);
  const std::uint64_t rate = std::max<std::uint32_t>(bounds.floorRate, 1);
  // Size is capped before the multiplication by 1000 so that the product cannot overflow. With the
  // defaults, a 4 MiB bound gives 4194304 * 1000 / 4096 = 1024000 ms, plus the margin of 60000:
  // 1084000 ms, about 18 minutes.
  const std::uint64_t ms = bounds.marginMs + std::min<std::uint64_t>(size, UINT64_MAX / 1000) * 1000 / rate;
  const auto own = now + std::chrono::milliseconds(static_cast<std::int64_t>(std::min<std::uint64_t>(ms, INT32_MAX)));
  return std::min(own, *runEnd_);
}

std::uint32_t DldWrapper::Get(const std::wstring& relativePath, const std::wstring& targetFile, bool resume,
                              UpdateSrcType source, bool compressed, const std::vector<std::uint8_t>& expected,
                              std::vector<std::uint8_t>* verified, std::uint64_t knownSize) {
  // The type memory is keyed by the class of `servers` even when the mirrors deliver, so both
  // sources share one entry per class.
  const std::wstring urlClass = servers.currentClass;
  // The bytes stay beside the target until they are checked: the target is the previous copy until then.
  const std::wstring partial = PartialName(targetFile);
  // A packed download may outgrow the size its description gives (what it unpacks to) by what packing adds to
  // data that does not compress: a sixteenth and a header's room.
  const std::uint64_t bound =
      knownSize == 0 ? bounds.unknownSize : compressed ? knownSize + knownSize / 16 + (64u << 10) : knownSize;
  TypeMemory memory;
  if (const auto found = typeMemory.find(urlClass); found != typeMemory.end()) memory = found->second;
  std::int32_t t = memory.type;
  bool r = memory.resolved;
  bool s = memory.secondRound;
  std::uint32_t R = 0;
  Servers& L = source == 1 ? static_cast<Servers&>(mirrors) : servers;
  const std::string name = platform::to_utf8(relativePath);

  // Called at the end of the loop and on a cancel after a failed attempt. The other returns
  // (unresolved hosts, unreadable content, a target that cannot be replaced) leave the entry as
  // the previous call stored it.
  auto remember = [&] { typeMemory[urlClass] = TypeMemory{r, s, t == kCurlIPv4Once ? kCurlIPv4 : t}; };
  // URLs of the class whose answer failed its check under the current download type: the others are
  // tried before the type changes, as a tampering server must not stop the update through a good one.
  std::set<std::wstring> failedCheck;

  for (;;) {
    // 1. Ignored types are passed over at once.
    bool ended = false;
    // Type 1 is not Named and so passes here untested. Step may wrap from 5 to 2, but it marks the
    // second round as it does, so the loop ends even when every type is ignored.
    while (Named(t) && ignoredTypes.count(TextOf(t).name)) {
      log::Notice(site(__LINE__), TextOf(t).ignored);
      if (!Step(t, s)) {
        R = AE_DLDWRAPPER_SYSTEM;
        ended = true;
        break;
      }
    }
    if (ended) break;

    // 2-4. The server host names, unless known.
    bool p = proxySettings.ProxyType == 2 || proxySettings.ProxyType == 4;
    if (!r || L.addresses.empty()) {
      unsigned budget = 5000;
      unsigned failures = 0;
      // Three tries, with budgets of 5000, 10000 and 15000. Only the first two failures are
      // followed by a pause, since nothing is tried after the third.
      while (budget < 20000) {
        if (progress_) {
          std::wstring text;
          IDownloadStrings* strings = progress_->Strings();
          if (strings && strings->GetString(k_dns_resolving, text) && !text.empty())
            progress_->SetDescription(text.c_str());
        }
        r = L.ResolveHosts(5, 5, source != 1 && !p, budget);
        if (r) break;
        UpdateStatus(L"", AE_NOT_RESOLVED, L"");
        if (failures < 2 && !Pause(5000)) return AE_CANCELLED;
        ++failures;
        budget += 5000;
      }
    }
    // `p` stays true only when proxy type 2 or 4 is set and the names did not resolve here.
    // Addresses left from an earlier resolving still serve when the new one fails.
    if (r) {
      p = false;
    } else if (p) {
      r = true;  // the proxy resolves the names
    } else if (!L.addresses.empty()) {
      r = true;
    } else {
      log::Error(site(__LINE__), "HttpGet: dns resolves were not successfull during '{}' downloading", name);
      statistics.lastError = AE_NOT_RESOLVED;
      return AE_NOT_RESOLVED;
    }

    // Tested before each transfer, so a run out of time ends the chain instead of trying the
    // remaining types. The code of an earlier failed attempt is kept, as it says more than the
    // deadline does.
    if (runEnd_ && HttpBase::Clock::now() >= *runEnd_) {
      log::Error(site(__LINE__), "HttpGet: the downloads of this run passed their deadline before '{}'", name);
      if (R == 0 || R == AE_DLDWRAPPER_SYSTEM) R = 0xA200 + (12000 + 28 + 32) % 256;  // as a libcurl stall
      statistics.lastError = R;
      break;
    }

    // 5-7. One transfer.
    bool transferred = false;
    HttpBase::Result result;
    std::shared_ptr<ChosenUrl> u;
    std::vector<std::uint8_t> content;
    bool unreadable = false;
    bool checked = false;  // `check` holds the verdict on the file as it lies
    std::uint32_t check = 0;
    // The lambda gives the attempt one exit for its many failures, and its end drops the local
    // references to transport and stream before the partial file is moved or deleted below.
    [&] {
      std::shared_ptr<HttpBase> transport;
      if (t >= kCurlIPv4Once && t <= kCurlIPv6Ssl) transport = IsWinHttp(t) ? WinHttp::Create() : Curl::Create();
      if (!transport) {
        R = GetLastError();
        return;
      }
      u = L.GetUrl(relativePath);
      if (!u) {
        const bool ipv6 = IsIPv6(t);
        const bool https = IsSsl(t);
        if (L.ChooseUrl(&ipv6, &https, p, &failedCheck)) {
          u = L.GetUrl(relativePath);
        } else {
          // No URL fits this type: clearing `r` makes the next pass resolve the hosts again.
          r = false;
        }
      }
      if (!u) {
        if (R == 0) R = ERROR_FILE_NOT_FOUND;
        return;
      }
      HttpBase::Headers headers{{L"User-Agent", platform::from_utf8(k_user_agent)}};
      auto stream = std::make_shared<HttpBase::FileOutStream>();
      if (!stream->Open(partial, !resume)) {
        R = GetLastError();
        return;
      }
      stream->SetLimit(bound);
      transport->SetDeadline(TransferDeadline(bound));
      const std::uint32_t size_before = stream->Size();
      const DWORD start = GetTickCount();
      if (!(source == 1 && proxySettings.BypassProxyForLocalServer)) transport->SetProxySettings(proxySettings);
      auto progress = [this](std::uint32_t received, std::uint32_t total) {
        if (!progress_) return;
        progress_->SetRange1(total);
        progress_->SetPosition1(received);
      };
      result = transport->Get(u->url, u->address, headers, progress, stream);
      transferred = true;
      if (stream->Overflowed())
        log::Error(site(__LINE__), "HttpGet: '{}' was stopped at its bound of {} bytes", name, bound);
      const std::uint32_t size_after = stream->Size();
      // Unsigned subtraction stays right when the tick count wraps between the two readings.
      const DWORD elapsed = GetTickCount() - start;
      // Counts what this transfer added: a resume from 300 to 1000 bytes adds 700. A file that
      // ended up shorter than it began counts as 0 instead of wrapping to a huge number.
      const std::uint32_t growth = size_after > size_before ? size_after - size_before : 0;
      ++statistics.files;
      statistics.bytes += growth;
      statistics.tspan += elapsed;
      statistics.lastServers[urlClass] = L.GetUrl(L"");
      UpdateStatus(relativePath, result.error == 0 ? 0 : result.error == HttpBase::k_status_not_ok ? AE_HTTP_STATUS
                                                                                                   : AE_TRANSFER_FAILED,
                   u->url);
      if (result.ok) {
        R = 0;
        statistics.bytesOK += growth;
        statistics.tspanOK += elapsed;
        ++statistics.filesOK;
        // The bytes checked are those of the download's own handle, which no other writer shares. A file that
        // nobody asks for in memory is checked in a view of the file, without a copy; a compressed one is
        // unpacked from that same view.
        if (!verified) {
          const std::uint32_t verdict =
              compressed ? VerifyDownloadedPackedFile(stream->handle(), expected, relativePath, content)
                         : VerifyDownloadedFile(stream->handle(), expected, relativePath);
          if (verdict != 0 && FindHeader(result.headers, L"Content-Encoding"))
            log::Error(site(__LINE__), "HttpGet: '{}' came encoded ('{}') though no encoding was asked for", name,
                       platform::to_utf8(*FindHeader(result.headers, L"Content-Encoding")));
          // These verdicts judge the bytes, so they go to `check` and `R` stays 0 for the step
          // after the transfer. Anything else is a system code: the file could not be examined,
          // and the call ends without blaming the server.
          if (verdict == 0 || verdict == AE_SIGNATURE_INVALID || verdict == AE_PACKAGE_MISMATCH ||
              (compressed && verdict == AE_BROKEN_PACKAGE)) {
            check = verdict;
            checked = true;
          } else {
            R = verdict;
          }
        } else {
          try {
            content = files::get_file_content(stream->handle());
          } catch (const exceptions::error& e) {
            R = static_cast<std::uint32_t>(e.code());
          } catch (const std::bad_alloc&) {
            R = ERROR_NOT_ENOUGH_MEMORY;
          }
        }
        if (R != 0) {
          log::Fatal(site(__LINE__), "HttpGet: unable to get the content of '{}', code {}", name, R);
          statistics.lastError = R;
          unreadable = true;
        }
      } else if (result.error == HttpBase::k_status_not_ok) {
        // Keeps only the class of the status: 404 gives 0xA404 and 503 gives 0xA405.
        R = 0xA400 + static_cast<std::uint16_t>(result.status) / 100;
      } else {
        // 12000 + 32 is 47 * 256, so for errors from 12000 to 12255 the low byte is the distance
        // from 12000: a WinHTTP timeout, 12002, becomes 0xA302.
        R = (IsWinHttp(t) ? 0xA300 : 0xA200) + (result.error + 32) % 256;
      }
    }();
    if (unreadable) return AE_DLDWRAPPER_SYSTEM;

    bool checked_bad = false;
    if (transferred && R == 0) {
      R = checked ? check : VerifyDownloadedContent(content, compressed, expected, relativePath);
      if (R == 0) {
        // The checked bytes take the target's place in one move. The unpacked form of a compressed file is
        // written beside it first and the packed one goes before the move, so that a kill at any point
        // leaves nothing that a later run would not overwrite.
        const std::wstring finished = compressed ? targetFile + L".new" : partial;
        // Up to three tries, a second apart, for a target that is briefly held by another process.
        // The unpacked bytes remain in `content`, so each try can write the ".new" file afresh.
        for (int tries = 1;; ++tries) {
          try {
            if (compressed) {
              files::set_file_content(finished, content.data(), content.size(), files::content_create_always);
              files::delete_file(partial, 1);
            }
            if (!MoveFileExW(finished.c_str(), targetFile.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
              throw exceptions::error(static_cast<int>(GetLastError()),
                                      "the checked file cannot replace its target");
            break;
          } catch (const exceptions::error& e) {
            log::Fatal(site(__LINE__), "HttpGet: unable to set the file content for '{}', code {}", name, e.code());
            statistics.lastError = static_cast<std::uint32_t>(e.code());
          }
          if (tries == 3) return AE_DLDWRAPPER_SYSTEM;
          if (!Pause(1000)) return AE_CANCELLED;
        }
        if (verified) verified->swap(content);
        break;
      }
      checked_bad = true;
      files::delete_file(partial, 1);
      // The refused URL joins the set before the next choice, so ChooseUrl can pass over it. The
      // download type stays the same as long as another URL is found.
      if (const std::shared_ptr<ChosenUrl> base = L.GetUrl(L"")) failedCheck.insert(base->url);
      const bool ipv6 = IsIPv6(t);
      const bool https = IsSsl(t);
      if (L.ChooseUrl(&ipv6, &https, p, &failedCheck)) {
        log::Error(site(__LINE__), "HttpGet: '{}' failed its check at '{}' - another url of the class follows", name,
                   platform::to_utf8(u->url));
        statistics.lastError = R;
        statistics.lastFailedUrl = u;
        ++statistics.RetriesTotal;
        // The partial file was just deleted, so the next URL has to deliver the file from its
        // first byte.
        resume = false;
        if (!Pause(2000)) {
          remember();
          return AE_CANCELLED;
        }
        continue;
      }
      // The next attempt may use every URL again, since the refusals counted for this type only.
      failedCheck.clear();
      if (resume) {
        resume = false;
        // Cancels out the Step below so that the same type runs again without resume: 4 goes to 3
        // and back to 4, and 2 goes through 1.
        if (t > kCurlIPv4Once) --t;
        log::Error(site(__LINE__), "HttpGet: '{}' DSA verification has failed on resume - turning off resume", name);
      } else if (t >= kCurlIPv4 && t <= kWinHttpIPv6) {
        log::Error(site(__LINE__), "HttpGet: '{}' DSA verification has failed on non-SSL connections", name);
        // Set to the end of the second round, so that Step goes straight to 6: after a bad check
        // on type 3, the other types without TLS are skipped.
        t = kWinHttpIPv6;
        s = true;
      } else if (t == kCurlIPv4Ssl) {
        log::Error(site(__LINE__), "HttpGet: '{}' DSA verification has failed on Curl IPv4 SSL", name);
      } else {
        log::Error(site(__LINE__), "HttpGet: '{}' DSA verification has failed on Curl IPv6 SSL", name);
      }
      statistics.lastError = R;
    }

    // 9. A failed attempt.
    if (!checked_bad) {
      // 416 refuses the requested range, so the partial file is no use as a starting point; the
      // same type is tried again from the first byte.
      if (transferred && result.status == 416) {
        resume = false;
        if (t > kCurlIPv4Once) --t;
        log::Notice(site(__LINE__), "HttpGet: '{}' range is not satisfiable - turning off resume", name);
      }
      statistics.lastError = transferred ? result.error : R;
    }
    if (transferred) {
      statistics.lastFailedUrl = u;
      statistics.lastHttpStatus = static_cast<std::uint16_t>(result.status);
      statistics.lastSize = result.size;
      statistics.lastTransferred = result.transferred;
    }
    // The URL was chosen for the IP version and TLS setting of the failed type; dropping it lets
    // the next pass choose for the new one. After a success the choice stays for the next file.
    L.chosen.erase(L.currentClass);
    ++statistics.RetriesTotal;
    if (t < kCurlIPv4Once || t > kCurlIPv6Ssl) {
      if (!Pause(2000)) {
        remember();
        return AE_CANCELLED;
      }
      continue;
    }
    if (!Step(t, s)) {
      // The next call for this class starts at the head of the chain, not at its exhausted end.
      t = kCurlIPv4;
      break;
    }
    log::Warning(site(__LINE__), TextOf(t).switched);
    if (!Pause(2000)) {
      remember();
      return AE_CANCELLED;
    }
  }

  remember();
  // Other failures are replaced by AE_NO_CONNECTION when the system reports no connection, so the
  // caller can tell an offline machine from a failing server. The specific code is still in
  // `statistics.lastError`.
  if (R == 0 || EndsAsItIs(R)) return R;
  // A failed query changes nothing: the attempt's own code stands.
  try {
    DWORD flags = 0;
    if (!GetInternetGetConnectedState()(&flags, 0)) return AE_NO_CONNECTION;
  } catch (const exceptions::detail::base& e) {
    log::Error(site(__LINE__), "HttpGet: the Internet connection state is unknown: {}", e.what());
  }
  return R;
}

}  // namespace plx::downloader
