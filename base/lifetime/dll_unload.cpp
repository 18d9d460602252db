#include "base/lifetime/dll_unload.h"

#include "base/lifetime/exit_actions.h"

extern "C" void on_dorad_dll_unload() {
  plx::lifetime::impl::at_exit_actions::run_actions_down_to(plx::lifetime::impl::dll_unload_longevity);
}
