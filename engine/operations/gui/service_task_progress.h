// The progress listener that hands a run's main percentage to the product service's task view while it is a
// listener of the progress hub.
//
// Threading: whichever thread reports progress; the connector outlives the listener.
#pragma once

#include <cstdint>

#include "engine/progress/progress_interface.h"
#include "services/dorad_connector.h"

namespace plx::mervik {

class ServiceTaskProgress final : public ProgressInterface {
 public:
  explicit ServiceTaskProgress(services::DoradConnector& connector) : connector_(connector) {}
  void SetTitle(ProgressCallback*, const wchar_t*) override {}
  void SetDescription(ProgressCallback*, const wchar_t*) override {}
  void SetProgress(ProgressCallback*, std::int32_t, std::int32_t percent0) override {
    services::TaskStatus status;
    status.progress = static_cast<std::uint32_t>(percent0 < 0 ? 0 : percent0);
    connector_.ReportTaskProgress(status);
  }
  void ShowProgress(ProgressCallback*, bool) override {}
  void SetIndeterminate(ProgressCallback*, bool, std::int32_t) override {}
  void EnableCancel(ProgressCallback*, bool) override {}
  void Finished(std::int32_t) override {}

 private:
  services::DoradConnector& connector_;
};

}  // namespace plx::mervik
