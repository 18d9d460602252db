// The list of live window cores of the module (the application object's window registry: PxApp hands out
// this one, and it is there before the application object and after it, as cores may be): each core enters
// it at construction and leaves it at destruction; commands and accessibility find the core of a window
// handle in it.
//
// Threading: any thread; every change and every walk holds the list's lock for its whole length (cores of
// other threads may register meanwhile).
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

class PxHtm_Base;

class HtmlWindowList {
 public:
  // The module's list (each module linking the framework has its own).
  static HtmlWindowList& OfModule() {
    static HtmlWindowList list;
    return list;
  }

  void Add(PxHtm_Base* core) {
    std::lock_guard guard(lock_);
    cores_.push_back(core);
  }
  void Remove(PxHtm_Base* core) {
    std::lock_guard guard(lock_);
    cores_.erase(std::remove(cores_.begin(), cores_.end(), core), cores_.end());
  }
  // The first core (in registration order) for which `match` holds, walked under the lock; or null.
  PxHtm_Base* Find(const std::function<bool(PxHtm_Base*)>& match) {
    std::lock_guard guard(lock_);
    for (PxHtm_Base* core : cores_)
      if (match(core)) return core;
    return nullptr;
  }

 private:
  std::recursive_mutex lock_;  // a match may look into the list again on the same thread
  std::vector<PxHtm_Base*> cores_;
};
