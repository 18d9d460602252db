// The state of one engine run as far as it is built yet: the parsed command line and what the package engine
// reads of it (edition, sub-edition, requested product, version switch, no-diffs flag, the container of the
// calling installer stub) and the installed-product flag that the run flow sets.
//
// Threading: filled once on the run's main thread by ParseCommandLine; afterwards read from any thread.
// The container reader follows its own contract (packages/sfx_reader.h).
#pragma once

#include <memory>
#include <string>

#include "engine/state/command_line.h"
#include "packages/sfx_reader.h"

namespace plx::mervik {

class MervikState {
 public:
  // Fills the fields from the whole command line of the process (program path first). Nothing is refused:
  // unknown and malformed values fall back to the defaults, and a stub container that cannot be opened is
  // logged and left out.
  void ParseCommandLine(const std::wstring& text);

  CommandLine& GetCommandLine() { return command_line; }
  const CommandLine& GetCommandLine() const { return command_line; }

  CommandLine command_line;
  int edition = -1;  // "edition"; 2 and 3 are kept as 12
  std::wstring sub_edition;
  std::wstring product_id;      // "prod" when not empty
  std::wstring version_switch;  // "version_switch" of a self-extracting start
  bool no_diffs = false;
  bool product_installed = false;
  std::shared_ptr<PkgReader::SfxReader> sfx_reader;  // "stub_context"
};

}  // namespace plx::mervik
