// The installation statistics sender of one setup run. It keeps the identity values of the machine and the
// installation and posts them, merged with a report's own lines, to a statistics server of "servers.def":
// event reports ("event=<name>") to the class "stats10", the statistics report to the class "stats2"
// (docs/formats/statistics-report.md). Choosing the server (loading servers.def, resolving its names) happens
// on the caller's thread; each report then goes out on a task of the task library with its own copy of the
// download wrapper, up to ten attempts.
//
// Threading: the identity values, the server choice and PostReport belong to the run's main thread; the lock
// guards only the list of sending tasks, which the destructor waits for in the order they started.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "telemetry/stats/stats_request.h"

namespace plx::downloader {
class DldWrapper;
}  // namespace plx::downloader

// What the engine knows of the run for the identity values; -1 and empty texts stand for unknown.
struct StatisticsIdentity {
  int edition = -1;
  int next_edition = -1;
  std::wstring guid;
  int operation = 0;
  std::wstring stat_session;
  std::wstring cookie;
};

class MervikStats {
 public:
  // One report's request, owned by the task that sends it.
  struct SendJob {
    std::shared_ptr<plx::downloader::DldWrapper> downloader;
    std::wstring url;
    std::vector<std::uint8_t> body;
    std::vector<std::string> headers;
  };

  explicit MervikStats(std::shared_ptr<plx::downloader::DldWrapper> downloader);
  // Waits for every report still being sent.
  ~MervikStats();
  MervikStats(const MervikStats&) = delete;
  MervikStats& operator=(const MervikStats&) = delete;

  // The servers.def the reports choose their server from.
  void SetServersDefPath(std::wstring path) { servers_def_path_ = std::move(path); }
  const std::wstring& servers_def_path() const { return servers_def_path_; }
  const std::shared_ptr<plx::downloader::DldWrapper>& downloader() const { return downloader_; }

  void SetValue(const std::wstring& key, const std::wstring& value) { values_[key] = value; }
  const plx::stats::StatsValues& values() const { return values_; }
  // Refreshes the identity values from the run and the machine (fingerprint, the sister brand's ids, the
  // engine's version).
  void CollectIdentity(const StatisticsIdentity& identity);

  // Posts an event report to a "stats10" server; raises plx::exceptions::error (code 13) when no server can
  // be chosen. Later event reports reuse the loaded and resolved list.
  void ChooseEventServer(const std::wstring& event);
  // Posts the statistics report to a "stats2" server, loading servers.def afresh; raises as ChooseEventServer.
  void ChooseStatsServer(const std::vector<std::wstring>& lines);

 private:
  void PostReport(const plx::downloader::DldWrapper& prepared, const std::vector<std::wstring>& extra);
  static void Send(const SendJob& job);

  std::wstring servers_def_path_;
  std::shared_ptr<plx::downloader::DldWrapper> downloader_;
  plx::stats::StatsValues values_;
  int edition_ = -1;  // of the last identity: the product type servers.def is read for
  std::mutex lock_;
  // One per report posted: set when its task has finished, however the task library accounts for it.
  std::vector<std::future<void>> sending_;
};
