# The program tree of the test configuration.
#
# Every folder library stays a static library, which the deliverables and the loadable modules link as
# before: each module carries its own copy of what it uses, with its symbols hidden. With PLX_PROGRAM_TREE
# the same objects are also linked, whole, into one shared library, plx_tree, which the test programs,
# peers, tools and benchmarks link in front of their libraries: the linker then finds every folder library's
# symbol in it and takes nothing from the archives, so a program carries its own code and nothing more.
#
# The machine counts the tree as part of the program that loaded it (it carries the marker symbol
# "plx_program_part"): an address inside it names the main program, whose resources and file name the
# libraries' "this module" lookups find, as they did in the program's static copy.
#
# Libraries that a program links whole for what they register or define behind a weak reference (the log
# module, the product-folder step, the host's connectors) and test doubles stay out of the tree: only the
# programs that link them have them, as before.
option(PLX_PROGRAM_TREE "Link the test programs against one shared library of the folder libraries" ${PLX_TESTS})

if(PLX_PROGRAM_TREE)
  # Weak references that a module resolves only inside itself are visible in the tree, so that the
  # program's own definition (a test double, the log module linked whole) binds the tree's reference.
  add_compile_definitions(PLX_PROGRAM_TREE=1)
  # A program's link depends on the tree's symbols, not its contents: a changed tree relinks no program (one
  # that used a symbol which has since left the tree stops at its start, naming it, until it is relinked).
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
endif()

# plx_tree_library(<target>): puts a static folder library into the tree.
function(plx_tree_library target)
  set_property(GLOBAL APPEND PROPERTY PLX_TREE_LIBRARIES ${target})
endfunction()

# plx_keep_static_copies(<target>): a program that links its own static copies as before, never the tree:
# a deliverable, or a test program that loads the engine library (whose generated message types one process
# registers only once).
function(plx_keep_static_copies target)
  set_property(TARGET ${target} PROPERTY PLX_KEEP_STATIC ON)
endfunction()

# Every target of a folder and of the folders below it.
function(plx_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    plx_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Whether a target links a library of the tree, directly or through libraries outside it (remembered per
# target in a global property: each library is looked at once).
function(plx_links_tree target out)
  get_property(known GLOBAL PROPERTY PLX_LINKS_TREE_${target} SET)
  if(known)
    get_property(result GLOBAL PROPERTY PLX_LINKS_TREE_${target})
    set(${out} ${result} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY PLX_LINKS_TREE_${target} OFF)
  get_property(tree GLOBAL PROPERTY PLX_TREE_LIBRARIES)
  get_target_property(kind ${target} TYPE)
  set(items)
  if(NOT kind STREQUAL "INTERFACE_LIBRARY")
    get_target_property(items ${target} LINK_LIBRARIES)
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  set(result OFF)
  foreach(item IN LISTS items interface)
    # $<LINK_LIBRARY:FEATURE,name> and $<LINK_ONLY:name> name a library too.
    string(REGEX REPLACE "^\\$<(LINK_LIBRARY:[A-Z_]+|LINK_ONLY):(.*)>$" "\\2" item "${item}")
    if(NOT item OR NOT TARGET ${item})
      continue()
    endif()
    get_target_property(item_kind ${item} TYPE)
    if(${item} IN_LIST tree)
      set(result ON)
    elseif(item_kind STREQUAL "STATIC_LIBRARY" OR item_kind STREQUAL "INTERFACE_LIBRARY")
      plx_links_tree(${item} result)
    endif()
    if(result)
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY PLX_LINKS_TREE_${target} ${result})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Links the tree in front of a program's libraries, so that the linker finds the folder libraries' symbols
# there first and takes nothing from their archives. The program may be copied anywhere on a machine: it
# finds the tree by an absolute path.
function(plx_link_tree target)
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(NOT libs)
    set(libs)
  endif()
  set_property(TARGET ${target} PROPERTY LINK_LIBRARIES plx_tree ${libs})
  set_property(TARGET ${target} APPEND PROPERTY BUILD_RPATH ${CMAKE_BINARY_DIR}/bin)
endfunction()

# plx_add_tree(): builds the tree from the libraries put into it; called once, after every folder is added.
function(plx_add_tree)
  if(NOT PLX_PROGRAM_TREE)
    return()
  endif()
  get_property(libs GLOBAL PROPERTY PLX_TREE_LIBRARIES)
  list(REMOVE_DUPLICATES libs)
  set(marker ${CMAKE_BINARY_DIR}/plx_tree/program_part.cpp)
  file(GENERATE OUTPUT ${marker} CONTENT
"// Tells the machine that this shared library is part of the program that loaded it.
extern \"C\" __attribute__((visibility(\"default\"), used)) const char plx_program_part[] = \"program part\";
")
  add_library(plx_tree SHARED ${marker})
  set(whole)
  foreach(lib IN LISTS libs)
    list(APPEND whole $<TARGET_FILE:${lib}>)
  endforeach()
  # Every object of every library, once; the libraries' own link dependencies (named after them) bring in
  # the system libraries they need.
  target_link_options(plx_tree PRIVATE -Wl,--whole-archive ${whole} -Wl,--no-whole-archive)
  # The sanitizers' check records are pointers: millions of relative relocations, which every program applies
  # at its start. Packed, their table is a fraction of its size.
  target_link_options(plx_tree PRIVATE -Wl,-z,pack-relative-relocs)
  target_link_libraries(plx_tree PRIVATE ${libs})

  # Every program that links a folder library of the tree links the tree, unless it keeps its own copies.
  plx_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(kind ${target} TYPE)
    get_target_property(keep ${target} PLX_KEEP_STATIC)
    if(NOT kind STREQUAL "EXECUTABLE" OR keep)
      continue()
    endif()
    plx_links_tree(${target} links)
    if(links)
      plx_link_tree(${target})
    endif()
  endforeach()
endfunction()
