// The URL and server address the server lists chose for a URL class: what the download wrapper fetches from
// and what its statistics report. The download wrapper itself is built on top of these lists.
//
// Threading: a value, shared as a constant once made.
#pragma once

#include <string>

#include "net/transport/ip_address.h"

namespace plx::downloader {

class DldWrapper {
 public:
  struct ChosenUrl {
    std::wstring url;
    IpAddress address;  // empty when none was chosen (the URL names its address, or goes by host name)
  };
};

}  // namespace plx::downloader
