// The URL and server address the server lists chose for a URL class: what the download wrapper fetches from
// and what its statistics report (the wrapper names it DldWrapper::ChosenUrl).
//
// Threading: a value, shared as a constant once made.
#pragma once

#include <string>

#include "net/transport/ip_address.h"

namespace plx::downloader {

struct ChosenUrl {
  std::wstring url;
  IpAddress address;  // empty when none was chosen (the URL names its address, or goes by host name)
};

}  // namespace plx::downloader
