// The remote-configuration downloader of the configuration refresh: fetches the configuration files of the
// run's product and applies them over the setup folder's files. It comes with the setup operations; until
// then Create answers none.
//
// Threading: the run's thread.
#pragma once

#include <cstdint>
#include <memory>

class LocalStorage;

namespace plx::downloader {
class DldWrapper;
}  // namespace plx::downloader

namespace plx::mervik {

class MervikState;

class CorvilDownloader {
 public:
  virtual ~CorvilDownloader() = default;
  // Null when no downloader can be made.
  static std::unique_ptr<CorvilDownloader> Create(MervikState& state, LocalStorage* storage,
                                                  const std::shared_ptr<plx::downloader::DldWrapper>& download);
  // 0 when the files were fetched (with `force`, also when they seem current), else the error code.
  virtual std::uint32_t Download(bool force) = 0;
  // Puts the fetched files over the setup folder's; 0 or the error code.
  virtual std::uint32_t Apply() = 0;
};

}  // namespace plx::mervik
