// Whether the run was started by an online installer: the lite stub itself, or a stub whose own parent
// says so on its command line.
#include <cwchar>

#include "engine/state/mervik_state.h"

namespace plx::mervik {

bool MervikState::IsOnlineInstaller() const {
  switch (start_mode) {
    case 10:
    case 11:
      return true;
    case 2:
    case 3:
    case 8:
    case 9:
    case 14:
    case 15:
      return command_line.HasOption(L"online_installer");
    default:
      return false;
  }
}

}  // namespace plx::mervik
