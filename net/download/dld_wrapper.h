// The download wrapper: the object through which the engine fetches every file from the update servers and
// mirrors. `HttpGet` resolves the class's servers, walks the chain of download types (libcurl and WinHTTP,
// IPv4 and IPv6, plain and then TLS) with its pauses, remembers per URL class which type worked, checks the
// signature of what arrived (a compressed file in both forms) and answers one result code. The status texts
// of a transfer go to the engine's progress hub (download_progress.h); memory downloads sit beside it.
//
// Threading: `HttpGet` runs on the calling thread and takes no lock: one object serves one `HttpGet` at a
// time. The lock serialises the bookkeeping of posts only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/download/servers/chosen_url.h"
#include "net/download/download_progress.h"
#include "net/download/servers/mirrors.h"
#include "net/download/servers/servers.h"
#include "net/http/proxy/proxy_settings.h"
#include "net/http/transfer/request_options.h"
#include "net/transport/http_base.h"

namespace plx::downloader {

// Where `HttpGet` takes its URLs: 1 the mirrors, any other value the servers.
using UpdateSrcType = std::int32_t;

// Result codes of the download layer.
inline constexpr std::uint32_t AE_SUCCESS = 0;
inline constexpr std::uint32_t AE_SIGNATURE_INVALID = 0xA001;
inline constexpr std::uint32_t AE_BROKEN_PACKAGE = 0xA002;
inline constexpr std::uint32_t AE_PACKAGE_MISMATCH = 0xA006;
inline constexpr std::uint32_t AE_CANCELLED = 0xA104;
inline constexpr std::uint32_t AE_NO_CONNECTION = 0xA106;
inline constexpr std::uint32_t AE_TRANSFER_FAILED = 0xA107;
inline constexpr std::uint32_t AE_HTTP_STATUS = 0xA109;
inline constexpr std::uint32_t AE_NOT_RESOLVED = 0xA10A;
inline constexpr std::uint32_t AE_DLDWRAPPER_SYSTEM = 0xA10B;

// The system's Internet-connection query as Wininet.dll exports it.
using InternetGetConnectedStateFunction = BOOL(WINAPI*)(LPDWORD flags, DWORD reserved);
// Looked up in the Wininet.dll of the process (never loaded here); raises plx::exceptions::error with the last
// error when the module or the entry point is missing.
InternetGetConnectedStateFunction GetInternetGetConnectedState();

class DldWrapper {
 public:
  using ChosenUrl = downloader::ChosenUrl;

  enum DownloadType : std::int32_t {
    kCurlIPv4Once = 1,  // type 2 without the ignore test, for one step after a step back; never stored
    kCurlIPv4 = 2,
    kWinHttpIPv4 = 3,
    kCurlIPv6 = 4,
    kWinHttpIPv6 = 5,
    kCurlIPv4Ssl = 6,
    kCurlIPv6Ssl = 7,
  };

  struct TypeMemory {
    bool resolved = false;
    bool secondRound = false;
    std::int32_t type = kCurlIPv4;
  };

  // The cumulative counters are 64 bits: the statistics add earlier runs' sums to them, past 4 GiB of bytes.
  struct Statistics {
    std::uint64_t files = 0;
    std::uint64_t filesOK = 0;
    std::uint64_t bytes = 0;
    std::uint64_t bytesOK = 0;
    std::uint64_t tspan = 0;
    std::uint64_t tspanOK = 0;
    std::uint64_t PostFiles = 0;
    std::uint64_t PostFilesOK = 0;
    std::uint64_t PostBytes = 0;
    std::uint64_t PostBytesOK = 0;
    std::uint64_t PostTspan = 0;
    std::uint64_t PostTspanOK = 0;
    std::uint64_t RetriesTotal = 0;
    std::uint64_t RetriedFiles = 0;
    std::uint32_t word = 0;
    std::uint64_t SubmitRejected = 0;
    std::uint64_t SubmitTime = 0;
    std::uint64_t updateStart = 0;
    std::uint64_t updateEnd = 0;
    std::map<std::wstring, std::shared_ptr<ChosenUrl>> lastServers;
    std::shared_ptr<ChosenUrl> lastFailedUrl;
    std::uint16_t lastHttpStatus = 0;
    std::uint32_t lastSize = 0;
    std::uint32_t lastTransferred = 0;
    std::uint32_t lastError = 0;
  };

  // Reads the ignored download types from "Mervik_IgnoredDownloadTypes" below the product's key.
  explicit DldWrapper(IDownloadProgress* progress = nullptr);
  // Progress pointer, options, proxy settings, both lists, statistics (sharing the chosen-URL records) and the
  // ignored types; the type memory starts empty.
  DldWrapper(const DldWrapper& other);
  DldWrapper& operator=(const DldWrapper&) = delete;
  virtual ~DldWrapper();

  // Downloads `relativePath` of the current class of the list in use and checks it; see the result codes
  // above. The bytes go to PartialName(targetFile) (a resume continues that file), and replace `targetFile`
  // only once they passed the check: a refused or interrupted download leaves the previous copy whole.
  // `knownSize`, the file's size as a signed description gives it, bounds the transfer and its deadline; 0
  // stands for no known size, bounded by `bounds.unknownSize`. A cancel of the progress hub ends a pause at
  // once and answers AE_CANCELLED.
  std::uint32_t HttpGet(const std::wstring& relativePath, const std::wstring& targetFile, bool resume,
                        UpdateSrcType source, bool compressed, const std::vector<std::uint8_t>& expected,
                        std::uint64_t knownSize = 0);
  // HttpGet into memory through a temporary file that is removed on every path; `out` is left alone on failure.
  std::uint32_t HttpGetToMemory(const std::wstring& relativePath, std::vector<std::uint8_t>& out, bool unused1,
                                UpdateSrcType source, bool unused2, const std::vector<std::uint8_t>& expected,
                                std::uint64_t knownSize = 0);
  // Where HttpGet writes the bytes of `targetFile` until they are checked.
  static std::wstring PartialName(const std::wstring& targetFile);

  // One POST of `body` (none when empty) with the wrapper's request options and proxy settings: 0 for a status
  // in 200-299 or 304, 0xA109 for 4xx, 0xA107 for other statuses, 0xA104 cancelled, 0xA10B disk full, 0xA106
  // for any other failure. `headers` in: request lines; out: the response's.
  std::uint32_t HttpPost(const std::wstring& url, const std::vector<std::uint8_t>& body,
                         std::vector<std::string>* headers, std::uint32_t* status, void* unused = nullptr);

  // The start and end texts of one file on the progress display; true when the operation is cancelled.
  bool ShowFileStart(const std::wstring& name, const std::wstring& source);
  bool UpdateStatus(const std::wstring& name, std::uint32_t code, const std::wstring& urlOrPath);

  // The proxy settings the wrapper's requests use, for callers that change them in place.
  http::ProxySettings& GetProxySettings() { return proxySettings; }

  // The bounds of every download. Construction reads them from the product's key under HKEY_LOCAL_MACHINE:
  // "Mervik_DownloadSizeLimit" (REG_QWORD, bytes), "Mervik_DownloadFloorRate" (REG_DWORD, bytes per second) and
  // "Mervik_DownloadMargin" (REG_DWORD, milliseconds); the engine or a test may change them afterwards.
  struct Bounds {
    // The most bytes of a file whose size no signed description gives (descriptions, servers.def).
    std::uint64_t unknownSize = 4u << 20;
    // The slowest average pace, in bytes per real second, that a transfer's deadline allows.
    std::uint32_t floorRate = 4096;
    // Real milliseconds added to every transfer's deadline: connecting, the head and the first bytes.
    std::uint32_t marginMs = 60000;
    // Real milliseconds that all downloads of this wrapper may take together, from its first download on.
    std::uint32_t runMs = 2 * 3600 * 1000;
  };

  Bounds bounds;
  Servers servers;
  Mirrors mirrors;
  Statistics statistics;
  http::RequestOptions requestOptions;
  http::ProxySettings proxySettings;
  std::map<std::wstring, TypeMemory> typeMemory;
  std::set<std::wstring> ignoredTypes;

 private:
  // HttpGet that also hands over the bytes it checked (unpacked when compressed) when `verified` is given.
  std::uint32_t Get(const std::wstring& relativePath, const std::wstring& targetFile, bool resume,
                    UpdateSrcType source, bool compressed, const std::vector<std::uint8_t>& expected,
                    std::vector<std::uint8_t>* verified, std::uint64_t knownSize);
  // The deadline of one transfer of `size` bytes, never past the run's.
  HttpBase::Clock::time_point TransferDeadline(std::uint64_t size);
  // Shows `text` (formatted with the file-name part of `name` when it holds "%s"); the cancel state.
  bool Show(std::uint32_t id, const std::wstring& name);
  bool CancelState();
  // Pauses `ms`; false when the hub was cancelled meanwhile.
  bool Pause(std::uint32_t ms);

  IDownloadProgress* progress_ = nullptr;
  std::mutex lock_;
  std::optional<HttpBase::Clock::time_point> runEnd_;  // set by the first download
};

}  // namespace plx::downloader
