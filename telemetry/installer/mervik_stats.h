// The installation statistics of one setup run: made by the run's initialisation over the run's download
// wrapper (which carries the statistics' reports) and told where the run's "servers.def" lies. Until the
// statistics subsystem posts them, the identity it collects, the event reports and the operation results
// it is given are logged and kept for whoever inspects the run.
//
// Threading: owned by the run's main thread; no lock of its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

namespace plx::downloader {
class DldWrapper;
}  // namespace plx::downloader

class MervikStats {
 public:
  explicit MervikStats(std::shared_ptr<plx::downloader::DldWrapper> downloader)
      : downloader_(std::move(downloader)) {}
  MervikStats(const MervikStats&) = delete;
  MervikStats& operator=(const MervikStats&) = delete;

  void SetServersDefPath(std::wstring path) { servers_def_path_ = std::move(path); }
  const std::wstring& servers_def_path() const { return servers_def_path_; }
  const std::shared_ptr<plx::downloader::DldWrapper>& downloader() const { return downloader_; }

  // The identity of the report (edition, installation GUID, operation, ...), replacing the earlier one.
  void CollectIdentity(std::map<std::string, std::string> identity) { identity_ = std::move(identity); }
  const std::map<std::string, std::string>& identity() const { return identity_; }
  // The report line "event=<name>": logged as "Set event sending '<name>'." and kept.
  void ChooseEventServer(const std::string& event);
  const std::vector<std::string>& event_reports() const { return event_reports_; }
  // The statistics session of the operation: {"sessionId": the installation GUID of the identity}.
  Json::Value BuildSessionInfo() const;
  // The result of one operation ("Stats.ini" and the report of the statistics subsystem).
  void WriteOperationResult(std::int32_t operation, std::uint32_t error_code);
  const std::vector<std::pair<std::int32_t, std::uint32_t>>& operation_results() const { return results_; }

 private:
  std::map<std::string, std::string> identity_;
  std::vector<std::string> event_reports_;
  std::vector<std::pair<std::int32_t, std::uint32_t>> results_;
  std::shared_ptr<plx::downloader::DldWrapper> downloader_;
  std::wstring servers_def_path_;
};
