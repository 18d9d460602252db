// The system's English (language 1033) message of a Windows code, as the download layer logs it: trailing white
// space cut, "?" when the system has no message.
//
// Threading: stateless.
#pragma once

#include <cstdint>
#include <string>

namespace plx::downloader {

std::string SystemErrorText(std::uint32_t code);

}  // namespace plx::downloader
