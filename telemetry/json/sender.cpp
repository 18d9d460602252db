#include "telemetry/json/sender.h"

#include <exception>
#include <system_error>

#include "base/log/front_end.h"
#include "net/http/simple/simple_http.h"
#include "platform/windows.h"

namespace plx::tolbin {

namespace {

const log::LogSite kSite("tolbin_rep", "3E81B7C4", __LINE__);

constexpr int kAttempts = 5;
constexpr DWORD kPauseStepMs = 500;

}  // namespace

std::string WriteJson(const Json::Value& document, const char* indentation) {
  Json::StreamWriterBuilder writer;
  writer["commentStyle"] = "None";
  writer["indentation"] = indentation;
  return Json::writeString(writer, document);
}

sender::~sender() {
  {
    const std::lock_guard<std::mutex> guard(closing_lock_);
    closing_ = true;
  }
  const std::lock_guard<std::mutex> guard(threads_lock_);
  for (const auto& thread : threads_) thread->wait(threading::infinite);
}

bool sender::Closing() {
  const std::lock_guard<std::mutex> guard(closing_lock_);
  return closing_;
}

void sender::Send(const JsonEventId& event, const std::string& url, const Json::Value& document) {
  Send(event, std::string(url), Json::Value(document));
}

void sender::Send(const JsonEventId& event, std::string&& url, Json::Value&& document) {
  std::shared_ptr<tasklib::thread> thread;
  try {
    thread = tasklib::thread::create("tolbin json send", [this, event, url = std::move(url),
                                                           document = std::move(document)] {
      Post(event, url, document);
    });
    const std::lock_guard<std::mutex> guard(threads_lock_);
    thread->start();
    threads_.push_back(std::move(thread));
  } catch (const tasklib::thread_start_failed& failure) {
    throw std::system_error(failure.c_errno() ? failure.c_errno() : EAGAIN, std::generic_category(), failure.what());
  }
}

void sender::Post(const JsonEventId& event, const std::string& url, const Json::Value& document) {
  // Every failure ends this thread only: an exception leaving it would end the process.
  try {
    net::SimpleHttp http;
    const net::Url target = net::Url::FromUtf8String(url.c_str());
    const std::string text = WriteJson(document, "");
    const std::vector<std::uint8_t> body(text.begin(), text.end());
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      log::Debug(kSite, "Sending event '{}.{}' (attempt: {}).", event.type, event.subtype, attempt);
      std::vector<std::uint8_t> answer;
      const std::uint32_t status = http.Post(target, body, L"Content-Type: application/json", &answer);
      const DWORD error = GetLastError();
      const std::string response(answer.begin(), answer.end());
      if (status >= 200 && status <= 299) {
        log::Notice(kSite, "The event '{}.{}' was successfully sent to tolbin: {}.", event.type, event.subtype, url);
        return;
      }
      if (status >= 400 && status <= 499) {
        log::Warning(kSite,
                     "The event '{}.{}' was successfully sent to tolbin, but it was reject by the server with "
                     "response:'{}'.",
                     event.type, event.subtype, response);
        return;
      }
      if (status != 0) {
        log::Error(kSite, "Sending event '{}.{}' to tolbin ({} finished with status {}, response:'{}').", event.type,
                   event.subtype, url, status, response);
      } else {
        log::Error(kSite, "Sending event '{}.{}' to tolbin ({} finished with code {}).", event.type, event.subtype,
                   url, error);
      }
      if (Closing()) return;
      Sleep(static_cast<DWORD>(attempt) * kPauseStepMs);
    }
  } catch (...) {
    log::Error(kSite, "Sending event '{}.{}' failed.", event.type, event.subtype);
  }
}

}  // namespace plx::tolbin
