// The context of one asynchronous WinHTTP request: what the status callback records (state bits, counters,
// the error, the TLS failure flags, a refused certificate) and the waits of the requesting thread on it. The
// callback runs on WinHTTP's threads and touches only this context, through atomics and two manual-reset
// events; the requesting thread waits in steps of at most 500 ms, checking both cancellations on each step.
//
// Threading: as above; the context outlives its request handle (the owner waits for the closing notification).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "net/http/messages/message_handler.h"
#include "platform/windows.h"
#include "platform/network/winhttp/winhttp.h"
#include "framework/registrations/keep_registered.h"
#include "tasks/cancel/cancellation.h"

namespace plx::net::winhttp {

class AsyncRequestContext {
 public:
  enum : std::uint32_t {
    RequestSent = 1,
    SendComplete = 2,
    ResponseReceived = 4,
    HeadersAvailable = 8,
    NoMoreData = 16,
    Error = 64,
  };

  AsyncRequestContext(std::shared_ptr<const CertificateValidator> validator,
                      std::shared_ptr<tasklib::cancellation_ifc> cancellation);
  ~AsyncRequestContext();
  AsyncRequestContext(const AsyncRequestContext&) = delete;
  AsyncRequestContext& operator=(const AsyncRequestContext&) = delete;

  // Opens the request handle's slot to the callback and installs it for every notification.
  void Register(HINTERNET request);
  // Closes the request handle (when the callback did not) and waits for its closing notification.
  void Close();
  HINTERNET Handle() const { return request_.load(); }

  void ClearState(std::uint32_t bits) { state_.fetch_and(~bits); }
  // Returns when all bits of `mask` are in the state; throws on errors, closing and cancellation.
  void WaitForState(std::uint32_t mask);
  enum class Counter { Written, Available, Read };
  // The counter's value once it is non-zero (and resets it), or 0 when a bit of `mask` is in the state.
  std::uint32_t WaitForCount(Counter counter, std::uint32_t mask);

  static void WINAPI OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length);

 private:
  void Notify(HINTERNET handle, DWORD status, LPVOID info, DWORD length);
  void RejectCertificate(const wchar_t* message, bool pinning);
  void CheckErrors();
  // One step of a wait: false after a change or a time-out, throws as WaitForState.
  void WaitStep();
  std::atomic<std::uint32_t>& CounterOf(Counter counter);

  bool registered_ = false;
  HANDLE changed_ = nullptr;
  HANDLE closing_ = nullptr;
  std::atomic<std::uint32_t> state_{0};
  std::atomic<std::uint32_t> written_{0};
  std::atomic<std::uint32_t> available_{0};
  std::atomic<std::uint32_t> read_{0};
  std::atomic<std::uint32_t> secure_failure_{0};
  std::atomic<std::uint32_t> error_api_{0};
  std::atomic<std::uint32_t> error_code_{0};
  mutable std::mutex message_lock_;
  std::wstring message_;
  std::shared_ptr<const CertificateValidator> validator_;
  std::shared_ptr<tasklib::cancellation_ifc> cancellation_;
  std::shared_ptr<tasklib::keep_registered> cancellation_wake_;
  std::atomic<bool> pinning_failed_{false};
  std::atomic<HINTERNET> request_{nullptr};
};

}  // namespace plx::net::winhttp
