// The repository builder of the tests: from a small description of a release, the signed tree the engine
// downloads: the product description, one part description per part (with its install script), and the
// full package files, each packed and signed with the test keys; optionally the self-extracting container
// of them all behind a minimal PE stub.
//
// Release description, one statement per line ("#" starts a comment):
//   product FILE                      the product description's file name (default "prod-pgm.vpx"); after
//                                     a part, it opens the next product (the definitions product
//                                     "prod-vps.vpx" beside the program's), whose statements follow
//   servers [URL...]                  the tree's "servers.def" (signed), "servers.def.vpx" and "smbupd.def":
//                                     one server per URL with the program and definitions classes at it,
//                                     "CorvilUrl=none" and no statistics servers (`repo build --servers URL`
//                                     gives or replaces URL; `--stats URL` adds the statistics servers)
//   config FILE SECTION KEY=VALUE     a value of the tree's "config.def" or "config.ini" (FILE)
//   forbid VERSION                    a forbidden program version
//   uat FILE HOST-PATH                the update assistant: the library HOST-PATH written packed and signed
//                                     as FILE, named with its signature by the product's UATD record
//   part TYPE NAME VERSION            a part; the statements below belong to the last part
//   time SECONDS                      the part record's time stamp (FTIM; default 0)
//   function NAME                     the part's version check: the export of the update assistant (FUNC)
//   reason TEXT...                    the part's reason text (REAS), the rest of the line
//   script HOST-PATH                  the part's install script
//   package NAME VERSION              a package of the part; "file" statements below belong to it
//   file HOST-PATH [NAME] [KINDS] [FILTER]
//                                     an entry of the package (NAME defaults to the file's name; KINDS as
//                                     "DIFFSTD|DIFFPE"); a "DIFFPE" entry is stored as the executable
//                                     filter's transform with its option bits 0x3FF8, a "DIFFPE2" entry
//                                     with the option bits FILTER, which its `TEFL` records (none or 0:
//                                     stored as it is)
//   reuse HOST-PATH                   the package is the file HOST-PATH as an earlier release wrote it
//                                     (the same name and version), taken byte for byte, so that its
//                                     signature, which the part description records, stays the same
//   wrong-digest                      the last file's directory entry records an MD5 that is not the one of
//                                     its bytes (the package is signed as built), as a damaged build has it
//   diff VERSION HOST-PATH [METHOD]   a diff from an older version of the package, whose full package file
//                                     (as a release wrote it) is HOST-PATH, to the next newer one: the first
//                                     diff statement of a package leads to the package itself, each further
//                                     one to the version of the statement before, so that a chain reaches the
//                                     newest version. METHOD: kind (default), stored, program or bsdiff
//                                     (package_differ.h). Each diff is written as "NAME-FROM-TO.vpx" and its
//                                     size goes into the package's version list.
// Every file of the tree also goes into its container.
// Versions are numbers (0x... for hexadecimal). Relative host paths are taken from the description's folder.
//
// Test tooling; one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "packages/formats/data_packer.h"
#include "tools/repo/package_differ.h"

namespace plx::repo {

struct package_spec {
  std::wstring name;
  std::uint32_t version = 0;
  struct file {
    std::filesystem::path source;
    std::wstring name;
    std::uint32_t kinds = 0;
    std::uint32_t filter_flags = 0;  // "DIFFPE2" entries
    bool wrong_digest = false;
  };
  std::vector<file> files;
  struct diff {
    std::uint32_t from = 0;
    std::filesystem::path old_package;
    std::string method = "kind";
  };
  std::vector<diff> diffs;
  int packer = mervik::kPackerLzma;  // or mervik::kPackerZlib
  std::filesystem::path reuse;       // empty: built from `files`
};

struct part_spec {
  std::wstring type;
  std::wstring name;
  std::uint32_t version = 0;
  std::filesystem::path script;
  std::vector<package_spec> packages;
  std::string function;
  std::wstring reason;
  std::uint32_t time = 0;  // the part record's time stamp
};

struct release_spec {
  std::wstring product_file = L"prod-pgm.vpx";
  std::vector<std::uint32_t> forbidden;
  std::vector<part_spec> parts;
  struct update_assistant {
    std::wstring name;  // empty: no UATD record
    std::filesystem::path library;
  };
  update_assistant uat;
};

// A whole release: its products (the program's first) and the definition files beside them.
struct release_tree {
  std::vector<release_spec> products;
  bool servers = false;      // a "servers" statement was read
  std::string servers_url;   // the URLs of both classes, separated by spaces: one server each
  std::string corvil_url = "none";  // servers.def's remote-configuration host ("none": no remote configuration)
  std::string stats_url;  // the statistics servers' base: "stats2" URL/stats2, "stats10" URL/stats10 (empty: none)
  struct value {
    std::string file;  // "config.def" or "config.ini"
    std::string section, key, text;
  };
  std::vector<value> config;  // in the description's order
};

// "name-from-to.vpx" in lower case, the name under which the engine fetches a diff.
std::wstring diff_file_name(const std::wstring& package, std::uint32_t from, std::uint32_t to);

// The diff that rebuilds `target` from `old_package` (both unpacked), signed as the servers publish diffs.
std::vector<std::uint8_t> published_diff(const std::vector<std::uint8_t>& old_package,
                                         const std::vector<std::uint8_t>& target, diff_method method);

// Throws std::runtime_error naming the line of a statement it cannot read.
release_tree parse_release_tree(const std::filesystem::path& spec_file);
// A description of one product and no definition files (throws otherwise).
release_spec parse_release(const std::filesystem::path& spec_file);

struct built_file {
  std::wstring name;
  std::vector<std::uint8_t> bytes;
};

// The files of the release tree, in writing order: packages (each followed by its diffs), part descriptions,
// the update assistant, the product description.
std::vector<built_file> build_release(const release_spec& spec);

// build_release of every product, then the definition files (throws std::runtime_error when "servers" has
// no URL).
std::vector<built_file> build_release_tree(const release_tree& tree);

// The INI text of one definition file of the tree ("config.def" or "config.ini"; CR LF lines), empty when
// the tree gives it no value.
std::string config_file_text(const release_tree& tree, const std::string& file);

// The bytes a package stores for a file: the file itself, or for "DIFFPE" and "DIFFPE2" entries its
// transformed image, checked to decode back to the file. Throws std::runtime_error naming the file when the
// file is no image the filter takes or the transform cannot hold it.
std::vector<std::uint8_t> stored_entry_bytes(const package_spec::file& file, const std::vector<std::uint8_t>& bytes);

// The self-extracting container of the built files, signed.
std::vector<std::uint8_t> build_container(const std::vector<built_file>& files);

// Writes every file of a container into `folder` (a folder of the machine) as the container stores it, through
// the engine's container reader: the extraction folder a silent self-extracting start is given. Returns the
// names written; throws what the reader throws (a container that fails its signature, a name that leaves
// the folder).
std::vector<std::wstring> unpack_container(const std::vector<std::uint8_t>& container, const std::wstring& folder);

// A readable listing of a package, description or container file's chunks.
std::string dump_file(const std::vector<std::uint8_t>& bytes);

}  // namespace plx::repo
