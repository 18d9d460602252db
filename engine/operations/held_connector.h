// A reference to the product service's connector that an operation holds while it reports its task: the
// progress hub hears the connector while it is held, and the connector leaves the hub before its reference
// goes, on every way out (a hub still holding a released connector would reach freed memory).
//
// Threading: the operation's thread.
#pragma once

#include "engine/progress/progress_callback.h"
#include "services/connector/dorad_connector.h"

namespace plx::mervik {

class HeldConnector {
 public:
  // Takes `connector`'s reference (null holds none); the hub hears it when `listen` and the hub takes it.
  HeldConnector(services::DoradConnector* connector, ProgressCallback* hub, bool listen)
      : connector_(connector), hub_(hub) {
    listening_ = connector_ && hub_ && listen && hub_->AddListener(connector_);
  }
  ~HeldConnector() { Drop(); }
  HeldConnector(const HeldConnector&) = delete;
  HeldConnector& operator=(const HeldConnector&) = delete;

  services::DoradConnector* get() const { return connector_; }
  explicit operator bool() const { return connector_ != nullptr; }
  services::DoradConnector* operator->() const { return connector_; }

  // Off the hub, then the reference goes; a second call does nothing.
  void Drop() {
    if (!connector_) return;
    if (listening_) hub_->RemoveListener(connector_);
    listening_ = false;
    connector_ = nullptr;
    services::DoradConnector::Release();
  }

 private:
  services::DoradConnector* connector_;
  ProgressCallback* hub_;
  bool listening_ = false;
};

}  // namespace plx::mervik
