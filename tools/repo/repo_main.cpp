// repo: the repository builder of the tests.
//
//   repo build SPEC OUT [--container] [--servers URL]... [--corvil HOST] [--stats URL]
//       writes the signed release tree that SPEC describes into the host folder OUT (see
//       release_builder.h); with --container also OUT/setup.exe, the self-extracting container of it; with
//       --servers the definition files name the update server at URL (each repetition one more server);
//       --corvil HOST makes servers.def name HOST as its CorvilUrl (default "none"); --stats URL gives every
//       server the statistics servers URL/stats2 ("stats2") and URL/stats10 ("stats10").
//   repo unpack CONTAINER DIR
//       writes the files of a self-extracting container into DIR, a folder of the machine ("C:\Sfx"), as
//       the installer stub leaves them for a silent start with "/sfxstorage:DIR".
//   repo dump FILE
//       prints the chunks of a package, product or part description, or container file.
//   repo diff OLD NEW OUT [METHOD]
//       writes to OUT the diff that rebuilds package NEW from package OLD (either may be packed; METHOD as
//       in release_builder.h).
//   repo crossdiff SOURCE TARGET OUT [METHOD]
//       writes to OUT the diff server's answer that rebuilds package TARGET from package SOURCE: the "PLXDiff"
//       container around the signed diff (either package may be packed; METHOD as for diff).
//   repo servers SPEC OUT [--stats URL]
//       writes servers.def (signed) and smbupd.def from SPEC into the host folder OUT (see
//       server_definitions.h); --stats URL adds "stats2" URL/stats2 and "stats10" URL/stats10 to every
//       numbered server section.
// Paths are host paths, or Windows paths on the machine of DORAD_MACHINE_ROOT.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/processes/program_usage.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "packages/formats/packed_file.h"
#include "tools/repo/cross_diff_answer.h"
#include "tools/repo/package_differ.h"
#include "tools/repo/release_builder.h"
#include "tools/repo/server_definitions.h"
#include "tools/sign/host_files.h"

namespace {

int usage() {
  std::fputs(program_usage(), stderr);
  return 2;
}

}  // namespace

const char* program_usage() {
  return "usage: repo build SPEC OUT [--container] [--servers URL]... [--corvil HOST] [--stats URL]\n       repo unpack CONTAINER DIR\n"
         "       repo dump FILE\n"
         "       repo diff OLD NEW OUT [METHOD]\n       repo crossdiff SOURCE TARGET OUT [METHOD]\n"
         "       repo servers SPEC OUT [--stats URL]\n";
}

int wmain(int argc, wchar_t** argv) {
  const plx::sign::root_start root;
  try {
    const std::wstring command = argc >= 2 ? argv[1] : L"";
    if (command == L"dump" && argc == 3) {
      std::fputs(plx::repo::dump_file(plx::sign::read_all(plx::sign::host_file(argv[2]))).c_str(), stdout);
      return 0;
    }
    if (command == L"diff" && (argc == 5 || argc == 6)) {
      auto old_package = plx::sign::read_all(plx::sign::host_file(argv[2]));
      auto new_package = plx::sign::read_all(plx::sign::host_file(argv[3]));
      plx::mervik::UnpackBufferInPlace(old_package);
      plx::mervik::UnpackBufferInPlace(new_package);
      const std::wstring method = argc == 6 ? argv[5] : L"kind";
      plx::sign::write_all(plx::sign::host_file(argv[4]),
                           plx::repo::make_package_diff(old_package, new_package,
                                                        plx::repo::parse_diff_method(std::string(method.begin(), method.end()))));
      return 0;
    }
    if (command == L"crossdiff" && (argc == 5 || argc == 6)) {
      const std::wstring method = argc == 6 ? argv[5] : L"kind";
      plx::sign::write_all(plx::sign::host_file(argv[4]),
                           plx::repo::make_cross_diff_answer(
                               plx::sign::read_all(plx::sign::host_file(argv[2])),
                               plx::sign::read_all(plx::sign::host_file(argv[3])),
                               plx::repo::parse_diff_method(std::string(method.begin(), method.end()))));
      return 0;
    }
    if (command == L"build" && argc >= 4) {
      bool container = false;
      std::wstring servers;
      std::wstring corvil = L"none";
      std::wstring stats;
      for (int i = 4; i < argc; ++i) {
        const std::wstring option = argv[i];
        if (option == L"--container") {
          container = true;
        } else if (option == L"--servers" && i + 1 < argc) {
          servers += (servers.empty() ? L"" : L" ") + std::wstring(argv[++i]);
        } else if (option == L"--corvil" && i + 1 < argc) {
          corvil = argv[++i];
        } else if (option == L"--stats" && i + 1 < argc) {
          stats = argv[++i];
        } else {
          return usage();
        }
      }
      auto tree = plx::repo::parse_release_tree(plx::sign::host_file(argv[2]));
      if (!servers.empty()) {
        tree.servers = true;
        tree.servers_url = plx::platform::to_utf8(servers);
      }
      tree.corvil_url = plx::platform::to_utf8(corvil);
      tree.stats_url = plx::platform::to_utf8(stats);
      const std::filesystem::path out = plx::sign::host_file(argv[3]);
      std::filesystem::create_directories(out);
      const auto files = plx::repo::build_release_tree(tree);
      for (const auto& file : files) plx::sign::write_all((out / file.name).string(), file.bytes);
      if (container) plx::sign::write_all((out / "setup.exe").string(), plx::repo::build_container(files));
      return 0;
    }
    if (command == L"unpack" && argc == 4) {
      if (!plx::sign::is_windows_path(argv[3])) {
        std::fputs("repo: DIR must be a folder of the machine (C:\\...)\n", stderr);
        return 2;
      }
      const auto names = plx::repo::unpack_container(plx::sign::read_all(plx::sign::host_file(argv[2])), argv[3]);
      for (const auto& name : names) std::printf("%s\n", plx::platform::to_utf8(name).c_str());
      return 0;
    }
    if (command == L"servers" && (argc == 4 || (argc == 6 && std::wstring(argv[4]) == L"--stats"))) {
      const auto files = plx::repo::build_server_definitions(std::filesystem::path(plx::sign::host_file(argv[2])),
                                                             argc == 6 ? plx::platform::to_utf8(argv[5]) : "");
      const std::filesystem::path out = plx::sign::host_file(argv[3]);
      std::filesystem::create_directories(out);
      for (const auto& file : files) plx::sign::write_all((out / file.name).string(), file.bytes);
      return 0;
    }
    return usage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "repo: %s\n", e.what());
    return 2;
  }
}
