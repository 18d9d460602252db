// Decodes bytes with `protoc --decode_raw`, a decoder that is not the generated code under test: it prints
// each field's number and value as the bytes give them, without any schema.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

namespace plx::messages::testing {

// The decoder's output, or "<decoder failed>" when it could not run or rejected the bytes.
inline std::string decode_raw(const std::string& data) {
  char path[] = "/tmp/plx_decode_raw_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "<decoder failed>";
  const bool written = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  close(fd);
  std::string out = "<decoder failed>";
  if (written) {
    const std::string command = std::string(PLX_PROTOC) + " --decode_raw < " + path;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      std::string text;
      std::array<char, 256> chunk{};
      while (std::fgets(chunk.data(), int(chunk.size()), pipe)) text += chunk.data();
      if (pclose(pipe) == 0) out = text;
    }
  }
  unlink(path);
  return out;
}

}  // namespace plx::messages::testing
