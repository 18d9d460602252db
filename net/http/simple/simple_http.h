// SimpleHttp: a small stand-alone HTTPS client over WinHTTP in asynchronous mode, for posting JSON events. One
// POST at a time, the response body in memory, the HTTP status as the result (never judged). It uses the
// system's proxy configuration, not the download layer's or the HTTP client's. Each request runs on a worker
// thread of its own while the caller waits on events; the status callback only records the request's error
// and read count and signals its events.
//
// Threading: Post on one caller thread at a time. The destructor may run while a Post waits on another thread:
// it cancels the request (that Post answers 0 with 12017), waits for the Post to leave, joins the worker and
// waits for the request handle's closing notification.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/http/url.h"
#include "platform/windows.h"
#include "platform/network/winhttp/winhttp.h"

namespace plx::net {

class SimpleHttp {
 public:
  // Throws plx::exceptions::error when the session cannot be opened or set up.
  SimpleHttp();
  ~SimpleHttp();
  SimpleHttp(const SimpleHttp&) = delete;
  SimpleHttp& operator=(const SimpleHttp&) = delete;

  // The HTTP status with the thread's last error 0, or 0 with the last error set to the failure's code (also
  // for a body cut short). `headers` may be empty; `response` may be null. Throws plx::exceptions::error when
  // the request cannot be started.
  std::uint32_t Post(const Url& url, const std::vector<std::uint8_t>& body, const std::wstring& headers,
                     std::vector<std::uint8_t>* response);

  std::wstring proxyUser, proxyPassword;
  std::uint32_t proxyCodePage = 65001;
  std::uint32_t proxyScheme = WINHTTP_AUTH_SCHEME_BASIC;
  std::wstring serverUser, serverPassword;
  std::uint32_t serverCodePage = 65001;

  // The state of the current request; public for the status callback only.
  struct Request {
    std::shared_ptr<void> session;
    std::shared_ptr<void> connection;
    HINTERNET request = nullptr;
    HANDLE stepDone = nullptr;       // auto-reset
    HANDLE responseReady = nullptr;  // the rest manual-reset
    HANDLE finished = nullptr;
    HANDLE handleClosed = nullptr;
    HANDLE cancel = nullptr;
    DWORD error = 0;
    DWORD bytesRead = 0;
    DWORD result = 0;
    std::thread worker;
    std::vector<std::uint8_t> body;
    std::unique_ptr<std::vector<std::uint8_t>> response;
    std::vector<std::uint8_t> buffer;
    std::uint64_t received = 0;
  };

 private:
  void StartRequest(const wchar_t* verb, const Url& url, const std::wstring& headers, bool want_response);
  // Stops and joins a running worker, closes the request handle and waits for its closing notification.
  void StopRequest();
  void Work();
  // 0 once the step is done; else the failure (12017 when cancelled).
  DWORD WaitForStep();

  std::shared_ptr<void> session_;
  std::shared_ptr<void> connection_;
  Request request_;
  std::mutex post_lock_;
  std::condition_variable post_left_;
  bool posting_ = false;
  bool closing_ = false;  // the destructor has begun: no new request starts
};

}  // namespace plx::net
