// The downloader transport base: the interface that the libcurl and WinHTTP transports share. A transport moves
// one transfer at a time, synchronously: a download (GET into an output stream, resuming when the stream holds
// data), an upload (POST of an input stream) or an existence check (HEAD), optionally pinned to a chosen server
// address while the URL keeps the host name. `Request` follows the process-wide proxy until `SetProxySettings`
// fixes the settings, and falls back to a direct transfer once when a proxied one fails and the settings allow it.
// The conventions every transport follows inside `Download` are in transfer_outcome.h.
//
// Threading: a transport serves one transfer at a time on the calling thread; its proxy settings are read and
// replaced by that thread only. Streams are written by the one transfer they are handed to.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/http/proxy/proxy_settings.h"
#include "net/transport/ip_address.h"

namespace plx::downloader {

class HttpBase {
 public:
  // Header name (compared by code unit, so "Host" and "host" differ) to value.
  using Headers = std::map<std::wstring, std::wstring>;
  // Bytes received so far in this transfer and the announced total (0 when none).
  using ProgressCallback = std::function<void(std::uint32_t received, std::uint32_t total)>;

  // The error code of a response whose status is not in 200-299 (ERROR_RESOURCE_NOT_PRESENT).
  static constexpr std::uint32_t k_status_not_ok = 4316;

  struct Result {
    bool ok = false;               // exactly when `error` is 0
    std::uint32_t error = 0;       // 0, 4316 for a status outside 200-299, else the transport's failure code
    std::uint32_t status = 0;      // the final HTTP status, 0 when no response arrived
    std::uint32_t size = 0;        // output stream length after a download, input length of an upload
    std::uint32_t transferred = 0; // bytes moved in this transfer
    Headers headers;               // response header lines; a line without a colon is a key with no value
  };

  class OutStream {
   public:
    virtual ~OutStream() = default;
    // Announces the final length: 0 starts the stream anew, a file stream is cut to a shorter one, and a
    // longer one never lengthens a stream (a memory stream reserves room, at most its limit), so that the
    // length still tells what really arrived. Also withdraws an earlier Discard. False when that is not
    // possible.
    virtual bool Resize(std::uint32_t size) = 0;
    // Appends at the write position; true only when every byte was taken. A write that would carry the
    // stream past its limit takes nothing and fails with ERROR_FILE_TOO_LARGE.
    virtual bool Write(const std::uint8_t* bytes, std::uint32_t count) = 0;
    virtual std::uint32_t Size() = 0;
    // The content is unwanted.
    virtual void Discard() = 0;

    // The most bytes the stream takes in all, whatever a server announces or sends.
    void SetLimit(std::uint64_t bytes) { limit_ = bytes; }
    std::uint64_t Limit() const { return limit_; }
    // Whether a write was refused for passing the limit.
    bool Overflowed() const { return overflowed_; }

   protected:
    // False, with ERROR_FILE_TOO_LARGE, when `count` more bytes after `held` pass the limit.
    bool Admits(std::uint64_t held, std::uint64_t count);

   private:
    std::uint64_t limit_ = UINT32_MAX;
    bool overflowed_ = false;
  };

  class InStream {
   public:
    virtual ~InStream() = default;
    // Replaces `chunk` with the next at most `maximum` bytes; false when nothing is left.
    virtual bool Read(std::vector<std::uint8_t>& chunk, std::uint32_t maximum) = 0;
    virtual std::uint32_t Size() = 0;
  };

  class MemoryOutStream;  // net/download/streams/memory_out_stream.h
  class FileOutStream;    // net/download/streams/file_out_stream.h
  class MemoryInStream;   // net/download/streams/in_streams.h
  class FileInStream;     // net/download/streams/in_streams.h

  HttpBase() = default;
  virtual ~HttpBase() = default;
  HttpBase(const HttpBase&) = delete;
  HttpBase& operator=(const HttpBase&) = delete;

  // The system's English text of a code without trailing white space, "?" when it has none; transports add
  // their own code ranges.
  virtual std::string ErrorText(std::uint32_t code) const;
  // One transfer; never throws for transfer failures. `use_proxy` false makes it direct.
  virtual Result Download(const std::wstring& url, const IpAddress& address, const Headers& headers,
                          const std::shared_ptr<OutStream>& out, const std::shared_ptr<InStream>& in,
                          const ProgressCallback& progress, bool use_proxy) = 0;

  Result Get(const std::wstring& url, const IpAddress& address, const Headers& headers,
             const ProgressCallback& progress, const std::shared_ptr<OutStream>& out);
  // At most one of the streams: output → download, input → upload, neither → existence check.
  Result Request(const std::wstring& url, const IpAddress& address, const Headers& headers,
                 const ProgressCallback& progress, const std::shared_ptr<OutStream>& out,
                 const std::shared_ptr<InStream>& in);
  // Existence check: `ok` answers whether the remote object exists.
  Result head(const std::wstring& url, const IpAddress& address, const Headers& headers);

  // Fixes the settings: the transport no longer follows the process-wide proxy.
  void SetProxySettings(const http::ProxySettings& settings);
  const http::ProxySettings& proxy_settings() const { return proxy_; }

  // The real time by which a Download must have ended (real, as the server's pace is); passing it fails the
  // transfer as a stall does. None until set.
  using Clock = std::chrono::steady_clock;
  void SetDeadline(Clock::time_point deadline) { deadline_ = deadline; }
  bool DeadlinePassed() const { return Clock::now() >= deadline_; }

 private:
  Clock::time_point deadline_ = Clock::time_point::max();
  std::shared_ptr<const net::ProxySettings> global_proxy_snapshot_ = net::ProxySettings::Make();
  http::ProxySettings proxy_;
};

}  // namespace plx::downloader
