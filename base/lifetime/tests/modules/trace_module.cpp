// A test library with its own copy of the lifetime framework and of the process-storage client. Built twice
// (TRACE_MODULE "a" and "b") with different longevities.
//   touch_singletons(): creates the library's singletons and prints the address of the process storage.
// Two plain statics trace their destruction ("<module>:static:1" made at load, ":static:2" at the first touch),
// to show the library's exit actions run before its static destructors.
#include <cstdio>

#include "base/lifetime/dll_unload.h"
#include "base/lifetime/tests/modules/trace.h"
#include "base/storage/process_local_storage.h"
#include "platform/modules/modules.h"

namespace {

constexpr char module_name[] = TRACE_MODULE;

struct traced_static {
  unsigned which;
  ~traced_static() { plx::testing::lifetime::trace(module_name, "static", which); }
};

const traced_static load_static{1};

void touch_singletons() {
  using plx::testing::lifetime::touch;
  static const traced_static touch_static{2};
  std::printf("%s:storage:%p\n", module_name, static_cast<void*>(&plx::storage::get_process_local_storage()));
#if TRACE_VARIANT == 1
  touch<module_name, 201009>();
  touch<module_name, 201006>();  // the host has this one too
  touch<module_name, 200999>();
  touch<module_name, 150>();
#else
  touch<module_name, 201007>();
  touch<module_name, 200999>();
  touch<module_name, 100500>();
  touch<module_name, 20>();
#endif
  std::fflush(stdout);
}

}  // namespace

PLX_EXPORT("touch_singletons", touch_singletons);
PLX_EXPORT("on_dorad_dll_unload", on_dorad_dll_unload);
