// The installation statistics of one setup run: made by the run's initialisation over the run's download
// wrapper (which carries the statistics' reports) and told where the run's "servers.def" lies. The
// collection and the reports themselves come with the statistics subsystem.
//
// Threading: owned by the run's main thread; no lock of its own.
#pragma once

#include <memory>
#include <string>
#include <utility>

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

 private:
  std::shared_ptr<plx::downloader::DldWrapper> downloader_;
  std::wstring servers_def_path_;
};
