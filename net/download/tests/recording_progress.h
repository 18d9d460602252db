// Test doubles of the engine's progress hub and the GUI's string source: the hub records descriptions and the
// channel-1 range and position, and cancels when told (or when its event is set); the string source has the
// English texts of the download layer's ids and the GUI's code-to-id table.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "net/download/download_progress.h"
#include "platform/windows.h"

namespace plx::testing::download {

class english_strings : public downloader::IDownloadStrings {
 public:
  bool GetString(std::uint32_t id, std::wstring& text) override {
    static const std::map<std::uint32_t, std::wstring> texts = {
        {10030, L"Downloading file: %s"},
        {10031, L"File downloaded: %s"},
        {10032, L"Extracting file: %s"},
        {10033, L"File extracted: %s"},
        {10034, L"Error: Cannot connect to server."},
        {10036, L"Error: HTTP server returned error  "},
        {10042, L"Unknown error"},
        {10043, L"Host unreachable."},
        {10044, L"The proxy needs authentication."},
        {10045, L"Invalid file signature. Setup will terminate."},
        {10046, L"The package is broken."},
        {10078, L"Setup is already running."},
        {10111, L"DNS resolving"},
        {10112, L"DNS resolve has failed"},
    };
    const auto found = texts.find(id);
    if (found == texts.end()) return false;
    text = found->second;
    return true;
  }
  bool GetErrorString(std::uint32_t code, std::wstring& text) override {
    static const std::map<std::uint32_t, std::uint32_t> ids = {
        {0xA001, 10045}, {0xA002, 10046}, {0xA004, 10078}, {0xA105, 10034}, {0xA106, 10043},
        {0xA107, 10043}, {0xA108, 10044}, {0xA109, 10036}, {0xA10A, 10112}};
    const auto found = ids.find(code);
    return GetString(found == ids.end() ? 10042 : found->second, text);
  }
};

class recording_progress : public downloader::IDownloadProgress {
 public:
  explicit recording_progress(bool with_strings = true) : with_strings_(with_strings) {
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~recording_progress() override { CloseHandle(event_); }

  downloader::IDownloadStrings* Strings() override { return with_strings_ ? &strings_ : nullptr; }
  bool SetDescription(const wchar_t* text) override {
    std::lock_guard<std::mutex> g(lock_);
    descriptions_.push_back(text ? text : L"");
    return IsCancelledLocked();
  }
  bool SetRange1(std::uint64_t total) override {
    std::lock_guard<std::mutex> g(lock_);
    range_ = total;
    return IsCancelledLocked();
  }
  bool SetPosition1(std::uint64_t position) override {
    std::lock_guard<std::mutex> g(lock_);
    position_ = position;
    if (cancel_at_position_ && position >= cancel_at_position_) SetEvent(event_);
    return IsCancelledLocked();
  }
  bool IsCancelled() override {
    std::lock_guard<std::mutex> g(lock_);
    return IsCancelledLocked();
  }
  HANDLE CancelEvent() override { return event_; }

  void cancel() { SetEvent(event_); }
  // Sets the cancel event once channel 1 reaches `position`.
  void cancel_at_position(std::uint64_t position) { cancel_at_position_ = position; }
  std::vector<std::wstring> descriptions() const {
    std::lock_guard<std::mutex> g(lock_);
    return descriptions_;
  }
  std::uint64_t range() const { return range_; }
  std::uint64_t position() const { return position_; }

 private:
  bool IsCancelledLocked() {
    if (!cancelled_ && WaitForSingleObject(event_, 0) == WAIT_OBJECT_0) cancelled_ = true;
    return cancelled_;
  }

  bool with_strings_;
  english_strings strings_;
  HANDLE event_ = nullptr;
  mutable std::mutex lock_;
  std::vector<std::wstring> descriptions_;
  std::uint64_t range_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t cancel_at_position_ = 0;
  bool cancelled_ = false;
};

}  // namespace plx::testing::download
