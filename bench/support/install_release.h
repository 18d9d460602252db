// The installation benchmarks' product and machines: the end-to-end release (setup, program, vps and vusk2
// parts, signed definition files) with the program's files replaced by a row's (five files of a tenth of the
// bytes each, the rest shared by the others), packed with zlib (the LZMA decoder alone would be the whole
// measure), built once per row beside the bench machine; and a fresh machine per run with the container
// unpacked into C:\Sfx and the programs where the stub starts them.
//
// Threading: the benchmark's thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/durable_steps.h"
#include "platform/windows.h"

namespace plx::bench::install {

// The files and bytes of one row.
struct Shape {
  int files;
  std::size_t total;
  std::string name;  // "1000files_200MiB"
};

// `files` files of `mib` MiB in all (smaller in the smoke runs, bench_size.h).
Shape MakeShape(int files, std::size_t mib);
// The name of file `i` of a row, and the bytes of all its files.
std::string Name(int i);
std::size_t TotalOf(const Shape& shape);

struct Release {
  std::filesystem::path sources;     // the product's files, for the references
  std::vector<std::uint8_t> container;
  plx::bench::durable::package_inputs package;  // the fair side's inputs, made from the same files
};

// Beside the bench machine; the fresh machines are made inside it.
const std::filesystem::path& Work();
// Built once per row: the sources in the bench's folder beside the machine, the release's container, the fair
// side's package.
const Release& TheRelease(const Shape& shape);
// A fresh machine as the end-to-end runs make it, attached to this process, with the container unpacked into
// C:\Sfx, the host program, the engine and the shutdown blocker where the stub starts them, and `more`
// programs of the build beside them ("HTMLayout.dll" for a run with the setup window).
void FreshMachine(const Release& release, int number, const std::vector<std::string>& more = {});
// Whether the last file of the row is in the program folder of the current machine.
bool ProductInstalled(const Shape& shape);
// Starts the host program with `options` after its path.
PROCESS_INFORMATION StartInstallation(const std::wstring& options);
// Waits for a started run and closes its handles; its exit code.
DWORD EndOf(PROCESS_INFORMATION& process);

}  // namespace plx::bench::install
