// PLX_MODULE_WEAK: a weak reference to a function that a module defines only when it links the library that
// provides it. The reference binds inside the module alone (hidden), so that one module never borrows another
// module's definition; unbound it reads as null.
//
// In the test configuration's program tree (one shared library of the folder libraries) the program and its
// tree are one module: the reference stays visible there, so that the program's own definition (the library
// linked whole, or a test double) binds the tree's reference.
//
// Thread safety: a declaration attribute; nothing runs.
#pragma once

#if PLX_PROGRAM_TREE
#define PLX_MODULE_WEAK [[gnu::weak, gnu::visibility("default")]]
#else
#define PLX_MODULE_WEAK [[gnu::weak, gnu::visibility("hidden")]]
#endif
