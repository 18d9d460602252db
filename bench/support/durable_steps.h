// The shell steps of the benchmarks' fair sides: Debian's tools doing the durable work the engine does (a
// signature check over the bytes used, writes made crash-safe, staged files checked and flushed before their
// moves, the folder flushed after them), so that a ratio compares equal work. Also the untimed making of
// their inputs from a benchmark's own files.
//
// Threading: the benchmark's own thread.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace plx::bench::durable {

namespace fs = std::filesystem;

// What every fair command starts with: it stops at the first step that fails, and runs Debian's own tools
// whatever else a PATH lists first.
constexpr const char* k_shell_start = "set -e; PATH=/usr/bin:/bin; ";

// A path quoted for sh (the benchmarks' paths hold no single quote).
inline std::string q(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs a command of the untimed preparation; throws when it fails.
inline void prepare(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Writes `names` (in `folder`) as a tar, the list of their MD5 digests as `md5sum -c` reads it, and, when
// `zlib` is given, the tar deflated at the packages' level 9 with a detached RSA signature over those bytes
// (`key` and `key`.pub are made when missing).
struct package_inputs {
  fs::path tar, digests, zlib, signature, public_key;
};
inline package_inputs make_package_inputs(const fs::path& folder, const std::vector<std::string>& names,
                                          const fs::path& out, bool zlib) {
  fs::create_directories(out);
  package_inputs in;
  in.tar = out / "package.tar";
  in.digests = out / "package.md5";
  const fs::path list = out / "names.txt";
  {
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    FILE* f = std::fopen(list.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + list.string());
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  // The same headers whenever the same files are packed, so that a package rebuilt by patches is the same bytes.
  prepare(std::string(k_shell_start) + "tar -c --format=gnu --mtime=@0 --owner=0 --group=0 --numeric-owner" +
          " --mode=0644 -f " + q(in.tar) + " -C " + q(folder) + " -T " + q(list));
  prepare(std::string(k_shell_start) + "cd " + q(folder) + " && xargs md5sum < " + q(list) + " > " + q(in.digests));
  if (zlib) {
    in.zlib = out / "package.z";
    in.signature = out / "package.sig";
    const fs::path key = out / "key.pem";
    in.public_key = out / "key.pub";
    prepare("zlib-flate -compress=9 < " + q(in.tar) + " > " + q(in.zlib));
    prepare("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + q(key) + " 2>/dev/null");
    prepare("openssl pkey -in " + q(key) + " -pubout -out " + q(in.public_key));
    prepare("openssl dgst -sha256 -sign " + q(key) + " -out " + q(in.signature) + " " + q(in.zlib));
  }
  return in;
}

// What `producer` prints, written to `target` crash-safe: a temporary file beside it, flushed, renamed over
// it, and the folder flushed so that the rename itself survives.
inline std::string crash_safe_write(const std::string& producer, const fs::path& target) {
  const fs::path temporary = target.string() + ".tmp";
  return producer + " > " + q(temporary) + " && sync " + q(temporary) + " && mv " + q(temporary) + " " + q(target) +
         " && sync " + q(target.parent_path());
}

// `count` small crash-safe saves in `folder`, as the engine's state and log saves are.
inline std::string small_saves(const fs::path& folder, int count) {
  return "for i in $(seq " + std::to_string(count) + "); do " + crash_safe_write("echo saved", folder / "save$i") +
         " || exit 1; done";
}

// The files of `tar` (or only its `members`) put in place in `destination` as the engine's commit does:
// unpacked into a staging folder beside it (same file system), every staged file's digest read back
// (`md5sum -c`), the staged files flushed 16 at a time, moved, and the destination folder flushed.
inline std::string staged_commit(const fs::path& tar, const fs::path& digests, const fs::path& destination,
                                 const std::vector<std::string>& members = {}) {
  const fs::path stage = destination.string() + ".stage";
  std::string listed;
  for (const std::string& member : members) listed += " '" + member + "'";
  return "mkdir -p " + q(stage) + " " + q(destination) + " && tar -x -f " + q(tar) + " -C " + q(stage) + listed +
         " && cd " + q(stage) + " && md5sum -c --quiet " + q(digests) + " && ls -1 | xargs -n 16 sync" +
         " && mv -t " + q(destination) + " -- * && sync " + q(destination);
}

// Where each member's data starts in a tar that `tar -c --format=gnu` wrote of files of `sizes`, in that
// order, with names shorter than 100 characters: one 512-byte header before each, data padded to 512 bytes.
inline std::vector<std::uint64_t> tar_data_offsets(const std::vector<std::uint64_t>& sizes) {
  std::vector<std::uint64_t> offsets;
  std::uint64_t at = 0;
  for (const std::uint64_t size : sizes) {
    offsets.push_back(at + 512);
    at += 512 + (size + 511) / 512 * 512;
  }
  return offsets;
}

}  // namespace plx::bench::durable
