// Test helpers for the WinHTTP stand-in: a status-callback recorder and a synchronous exchange that stops at the
// first failing call.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/network/winhttp/winhttp.h"

namespace plx::testing::winhttp {

struct event {
  HINTERNET handle;
  DWORD status;
  DWORD value;  // a DWORD of the information, or the error of a request error
  DWORD_PTR api;
  std::thread::id thread;
};

// Records every notification; `on_event` (optional) runs inside the callback, after the recording.
struct recorder {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<event> events;
  std::wstring connecting_to;
  std::function<void(HINTERNET, DWORD, LPVOID, DWORD)> on_event;

  static void WINAPI callback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* self = reinterpret_cast<recorder*>(context);
    if (!self) return;  // a notification before the handle got its context value
    event e{handle, status, 0, 0, std::this_thread::get_id()};
    if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
      const auto* result = static_cast<const WINHTTP_ASYNC_RESULT*>(info);
      e.value = result->dwError;
      e.api = result->dwResult;
    } else if (info && length == sizeof(DWORD) && status != WINHTTP_CALLBACK_STATUS_READ_COMPLETE) {
      e.value = *static_cast<const DWORD*>(info);
    } else if (status == WINHTTP_CALLBACK_STATUS_READ_COMPLETE) {
      e.value = length;
    }
    if (status == WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER && info) {
      std::lock_guard<std::mutex> g(self->lock);
      self->connecting_to = static_cast<const wchar_t*>(info);
    }
    {
      // Recorded before `on_event` runs, so that whoever it wakes finds the event.
      std::lock_guard<std::mutex> g(self->lock);
      self->events.push_back(e);
      self->changed.notify_all();
    }
    if (self->on_event) self->on_event(handle, status, info, length);
  }

  // Installs the recorder on `handle` (its context value is the recorder).
  void attach(HINTERNET handle) {
    DWORD_PTR self = reinterpret_cast<DWORD_PTR>(this);
    WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &self, sizeof self);
    WinHttpSetStatusCallback(handle, &recorder::callback, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);
  }

  int count(HINTERNET handle, DWORD status) {
    std::lock_guard<std::mutex> g(lock);
    int n = 0;
    for (const event& e : events) n += e.handle == handle && e.status == status;
    return n;
  }
  bool wait_for(HINTERNET handle, DWORD status) {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, std::chrono::seconds(60), [&] {
      for (const event& e : events) {
        if (e.handle == handle && e.status == status) return true;
      }
      return false;
    });
  }
  std::vector<event> of(HINTERNET handle) {
    std::lock_guard<std::mutex> g(lock);
    std::vector<event> out;
    for (const event& e : events) {
      if (e.handle == handle) out.push_back(e);
    }
    return out;
  }
};

struct handles {
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;

  void close() {
    for (HINTERNET* h : {&request, &connection, &session}) {
      if (*h) WinHttpCloseHandle(*h);
      *h = nullptr;
    }
  }
};

// Session, connection and request; the recorder, when given, is set on the session before the others exist.
inline handles open(const std::wstring& host, INTERNET_PORT port, const std::wstring& verb, const std::wstring& path,
                    bool secure = false, recorder* r = nullptr, DWORD session_flags = 0,
                    DWORD access = WINHTTP_ACCESS_TYPE_NO_PROXY, const wchar_t* proxy = nullptr) {
  handles h;
  h.session = WinHttpOpen(L"dorad-test", access, proxy, nullptr, session_flags);
  if (r) r->attach(h.session);
  h.connection = WinHttpConnect(h.session, host.c_str(), port, 0);
  if (r) r->attach(h.connection);
  h.request = WinHttpOpenRequest(h.connection, verb.c_str(), path.c_str(), nullptr, nullptr, nullptr,
                                 secure ? WINHTTP_FLAG_SECURE : 0);
  if (r) r->attach(h.request);
  return h;
}

struct outcome {
  DWORD error = 0;
  std::string failed_call;
  DWORD status = 0;
  std::string body;
};

// Sends `body` (known length), receives and reads the whole body, stopping at the first failure.
inline outcome exchange(HINTERNET request, const std::string& body = {}) {
  outcome o;
  auto failed = [&](const char* call) {
    o.error = GetLastError();
    o.failed_call = call;
    return o;
  };
  if (!WinHttpSendRequest(request, nullptr, 0, nullptr, 0, static_cast<DWORD>(body.size()), 0)) return failed("send");
  if (!body.empty()) {
    DWORD written = 0;
    if (!WinHttpWriteData(request, body.data(), static_cast<DWORD>(body.size()), &written)) return failed("write");
  }
  if (!WinHttpReceiveResponse(request, nullptr)) return failed("receive");
  DWORD size = sizeof o.status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &o.status, &size,
                           nullptr))
    return failed("status");
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return failed("available");
    if (available == 0) break;
    std::string piece(available, '\0');
    DWORD read = 0;
    if (!WinHttpReadData(request, piece.data(), available, &read)) return failed("read");
    o.body.append(piece.data(), read);
    if (read == 0) break;
  }
  return o;
}

}  // namespace plx::testing::winhttp
