/*
 * Carries the progress of one WinHTTP request from the status callback to the thread that waits
 * for it. Register ties the handle to this object; Notify then records bits, counts and errors and
 * sets changed_, and WaitForState and WaitForCount look at these records again after each wake.
 * Both events are shared by the two sides: changed_ is reset before each look, closing_ stays set
 * once the handle has reported its end. Close must finish before the object goes away, since
 * WinHTTP holds a raw pointer to it until then.
 */
#include "net/http/winhttp/async_request_context.h"

#include "net/http/messages/http_exceptions.h"
#include "net/http/winhttp/winhttp_calls.h"
#include "net/http/winhttp/winhttp_texts.h"
#include "framework/strings/conversions.h"
#include "tasks/cancel/this_task.h"

namespace plx::net::winhttp {

namespace {

// The duration counts microseconds. The limit also bounds how late a cancellation is noticed when
// its wake falls between the cancellation check and ResetEvent in a wait loop.
constexpr threading::duration k_step = 500 * 1000;  // 500 ms

}  // namespace

AsyncRequestContext::AsyncRequestContext(std::shared_ptr<const CertificateValidator> validator,
                                         std::shared_ptr<tasklib::cancellation_ifc> cancellation)
    : validator_(std::move(validator)), cancellation_(std::move(cancellation)) {
  changed_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  closing_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!changed_ || !closing_) {
    // Read first, since CloseHandle may change the last error. The handles are closed by hand
    // because the destructor does not run when a constructor throws.
    const DWORD error = GetLastError();
    if (changed_) CloseHandle(changed_);
    if (closing_) CloseHandle(closing_);
    throw WinHttpException("CreateEvent failed.", error);
  }
  // A cancellation of the request wakes the waiting thread at once rather than at its next step.
  if (cancellation_) {
    // The callback captures the event handle by value and needs nothing else of this object; the
    // handle itself must stay open until the registration is dropped.
    HANDLE changed = changed_;
    cancellation_wake_ = tasklib::register_cancellation_callback(*cancellation_, [changed] { SetEvent(changed); });
  }
}

// The order matters: Close ends the notifications and the reset drops the cancellation callback,
// and only then may the events that both of them set be closed.
AsyncRequestContext::~AsyncRequestContext() {
  Close();
  cancellation_wake_.reset();
  CloseHandle(changed_);
  CloseHandle(closing_);
}

void AsyncRequestContext::Register(HINTERNET request) {
  // Stored before the calls that can throw, so that Close still finds and closes the handle when
  // registration fails halfway.
  request_.store(request);
  DWORD_PTR self = reinterpret_cast<DWORD_PTR>(this);
  SetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &self, sizeof(self));
  if (WinHttpSetStatusCallback(request, &OnStatus, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0) ==
      WINHTTP_INVALID_STATUS_CALLBACK) {
    throw WinHttpException("WinHttpSetStatusCallback failed.", GetLastError());
  }
  // Set only after the callback is installed. Without a callback no closing notification would
  // arrive, and Close would wait for ever.
  registered_ = true;
}

void AsyncRequestContext::Close() {
  // The exchange hands the handle to exactly one closer, either this call or RejectCertificate on
  // a callback thread.
  if (HINTERNET handle = request_.exchange(nullptr)) WinHttpCloseHandle(handle);
  // No callback may refer to this context once it is gone.
  if (registered_) {
    WaitForSingleObject(closing_, INFINITE);
    registered_ = false;
  }
}

void WINAPI AsyncRequestContext::OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                                          DWORD length) {
  if (context == 0) return;
  reinterpret_cast<AsyncRequestContext*>(context)->Notify(handle, status, info, length);
}

void AsyncRequestContext::RejectCertificate(const wchar_t* message, bool pinning) {
  if (pinning) pinning_failed_.store(true);
  if (message) {
    std::lock_guard<std::mutex> g(message_lock_);
    message_ = message;
  }
  // The error values and the message are written before the Error bit, because CheckErrors reads
  // them as soon as it sees that bit.
  error_api_.store(0);
  error_code_.store(ERROR_WINHTTP_SECURE_INVALID_CA);
  state_.fetch_or(Error);
  SetEvent(changed_);
  // Closing stops the request before its first byte; the closing notification still comes, so the owner's
  // wait for it ends.
  if (HINTERNET request = request_.exchange(nullptr)) WinHttpCloseHandle(request);
}

void AsyncRequestContext::Notify(HINTERNET handle, DWORD status, LPVOID info, DWORD length) {
  // Gives 0 when the notification carries no complete DWORD.
  const auto dword = [&] { return info && length >= sizeof(DWORD) ? *static_cast<DWORD*>(info) : 0; };
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST: {
      // Without a validator there is no extra certificate check. With one, a certificate that
      // cannot be obtained refuses the request just as a rejected one does.
      if (!validator_ || !*validator_) return;
      PCCERT_CONTEXT certificate = nullptr;
      DWORD size = sizeof(certificate);
      if (!WinHttpQueryOption(handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) || !certificate) {
        RejectCertificate(L"Failed to get certificate context", false);
        return;
      }
      const bool accepted = (*validator_)(certificate);
      // The query hands over a reference to the certificate that must be released on both
      // outcomes, so this comes before the verdict is acted on.
      CertFreeCertificateContext(certificate);
      if (!accepted) RejectCertificate(nullptr, true);
      return;
    }
    case WINHTTP_CALLBACK_STATUS_REQUEST_SENT: state_.fetch_or(RequestSent); break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE: state_.fetch_or(SendComplete); break;
    case WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED: state_.fetch_or(ResponseReceived); break;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: state_.fetch_or(HeadersAvailable); break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: {
      const DWORD count = dword();
      // A count of zero means the end of the body. It needs its own bit because WaitForCount
      // cannot tell a zero counter from one that has not been reported yet.
      if (count != 0) {
        available_.fetch_add(count);
      } else {
        state_.fetch_or(NoMoreData);
      }
      break;
    }
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      // Here WinHTTP passes the number of bytes in `length`, and `info` is the read buffer; for a
      // completed write the number is in `info`.
      read_.fetch_add(length);
      if (length == 0) state_.fetch_or(NoMoreData);
      break;
    case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE: written_.fetch_add(dword()); break;
    // Only the flags are kept, with no wake: CheckErrors uses them as detail once the Error bit is
    // set.
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE: secure_failure_.store(dword()); return;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
      if (info && length >= sizeof(WINHTTP_ASYNC_RESULT)) {
        const auto* result = static_cast<const WINHTTP_ASYNC_RESULT*>(info);
        error_api_.store(static_cast<std::uint32_t>(result->dwResult));
        error_code_.store(result->dwError);
      }
      state_.fetch_or(Error);
      break;
    }
    // Setting the event must be the last use of this object, because Close may return and the
    // object may be destroyed right after it.
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: SetEvent(closing_); return;
    default: return;
  }
  SetEvent(changed_);
}

void AsyncRequestContext::CheckErrors() {
  // Tested before the general error, so a failed pin keeps its own exception type whatever error
  // code is recorded besides it.
  if (pinning_failed_.load()) throw CertificatePinningFailed(0);
  if ((state_.load() & Error) == 0) return;
  std::wstring message;
  {
    std::lock_guard<std::mutex> g(message_lock_);
    message = message_;
  }
  const std::string text = strings::to_narrow_utf8(message);
  const std::uint32_t code = error_code_.load();
  if (code != 0) {
    if (const std::uint32_t flags = secure_failure_.load()) {
      throw WinHttpException((text.empty() ? "" : text + "\n") + "SSL error:\n" + SecureFailureText(flags), code);
    }
    throw WinHttpException(text.empty() ? "Request error." : text, code);
  }
  // With no error code, the number of the WinHTTP function that failed is passed on in its place.
  throw WinHttpException(text.empty() ? "Request result error." : text, error_api_.load());
}

void AsyncRequestContext::WaitStep() {
  const HANDLE handles[] = {changed_, closing_};
  const DWORD result = tasklib::this_task::wait_for_objects(handles, 2, k_step);
  if (result == WAIT_OBJECT_0 || result == WAIT_TIMEOUT) return;
  if (result == WAIT_OBJECT_0 + 1) {
    // A recorded error explains the closing better than the plain message below, so it is thrown
    // first.
    CheckErrors();
    throw WinHttpException("Request was closed.", 0);
  }
  throw WinHttpException("Waiting for change failed.", result);
}

void AsyncRequestContext::WaitForState(std::uint32_t mask) {
  for (;;) {
    if (cancellation_ && cancellation_->is_cancelled()) {
      throw WinHttpException("Aborted by cancellation callback", ERROR_CANCELLED);
    }
    tasklib::this_task::throw_if_cancelled();
    // The reset comes before the look at the state. A change before it is already visible in
    // state_, and a change after it sets the event again, so WaitStep returns at once and no wake
    // is lost.
    ResetEvent(changed_);
    CheckErrors();
    if ((state_.load() & mask) == mask) return;
    WaitStep();
  }
}

std::atomic<std::uint32_t>& AsyncRequestContext::CounterOf(Counter counter) {
  switch (counter) {
    case Counter::Written: return written_;
    case Counter::Available: return available_;
    default: return read_;
  }
}

std::uint32_t AsyncRequestContext::WaitForCount(Counter counter, std::uint32_t mask) {
  std::atomic<std::uint32_t>& value = CounterOf(counter);
  for (;;) {
    // Taking and clearing are one step, so a callback's addition is never lost between them.
    // Reports add up: 300 and then 200 before this look give 500. The count is also taken ahead of
    // cancellation and errors, so progress already made is still returned.
    if (const std::uint32_t taken = value.exchange(0)) return taken;
    if (cancellation_ && cancellation_->is_cancelled()) {
      throw WinHttpException("Aborted by cancellation callback", ERROR_CANCELLED);
    }
    tasklib::this_task::throw_if_cancelled();
    ResetEvent(changed_);
    CheckErrors();
    // Any one bit of the mask ends the wait, whereas WaitForState needs all of them.
    if ((state_.load() & mask) != 0) return 0;
    // A count recorded between the first look and the reset must not wait for the next change.
    if (const std::uint32_t taken = value.exchange(0)) return taken;
    WaitStep();
  }
}

}  // namespace plx::net::winhttp
