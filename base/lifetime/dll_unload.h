// The unload hook of modules built on the lifetime framework: a loader calls it before it unloads the module
// so that every exit action of longevity 100000 and more runs while the module is still whole; the rest runs
// at the module's detach. Loaders recognise modules of this framework by this export.
//
// Thread safety: call from the unloading thread, once no other thread uses the module.
#pragma once

extern "C" void on_dorad_dll_unload();
