// The pauses of the download layer (see pause.h).
#include "net/download/pause.h"

#include <atomic>

#include "platform/windows.h"

namespace plx::downloader {

namespace {

// Waits out a pause, or ends it early on a cancel event, and reports each request to the
// registered PauseWatch, whose list has its own mutex.
std::atomic<PauseWatch*> g_watch{nullptr};

}  // namespace

bool PauseUnlessSignalled(HANDLE cancel_event, std::uint32_t ms) {
  // Recorded before the wait, so a pause cut short still appears at its full requested length.
  if (PauseWatch* watch = g_watch.load()) watch->record(ms);
  if (!cancel_event) {
    Sleep(ms);
    return true;
  }
  return WaitForSingleObject(cancel_event, ms) != WAIT_OBJECT_0;
}

PauseWatch::PauseWatch() { g_watch = this; }
PauseWatch::~PauseWatch() { g_watch = nullptr; }

std::vector<std::uint32_t> PauseWatch::pauses() const {
  std::lock_guard<std::mutex> g(lock_);
  return pauses_;
}

void PauseWatch::record(std::uint32_t ms) {
  std::lock_guard<std::mutex> g(lock_);
  pauses_.push_back(ms);
}

}  // namespace plx::downloader
