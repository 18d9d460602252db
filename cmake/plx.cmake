# Test helpers shared by every folder.
#
# plx_add_tests(LABEL <top folder> LIBS <libs...> [GROUPS <sub-folders...>] [MEMORY <MiB>]) builds one
# GoogleTest program per tests/*_test.cpp beside the calling CMakeLists and per tests/<group>/*_test.cpp of
# the concept sub-folders GROUPS names, and registers each test case with ctest under the given label, so
# that `ctest -L <label>` runs one subsystem. MEMORY is what one test of the folder holds at its peak with
# the programs it starts (see plx_test_slots).

# Every sanitized program that loads the program tree or the engine's library holds a private copy of their
# relocated sanitizer records (about 380 MiB each), so a test that runs the engine's programs holds 2.5 to
# 3 GiB. `ctest -j <processors>` would start as many of them at once as it has processors, and a machine out
# of memory slows every test past its timeout. plx_test_slots(<MiB> <out>) gives the number of ctest
# processors such a test takes, so that the tests running at once fit in three quarters of the memory of the
# machine that configured the tree; a test without MEMORY takes one.
cmake_host_system_information(RESULT plx_test_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
cmake_host_system_information(RESULT plx_test_processors QUERY NUMBER_OF_LOGICAL_CORES)
function(plx_test_slots memory_mib out)
  set(slots 1)
  if(memory_mib)
    math(EXPR slot_mib "${plx_test_memory_mib} * 3 / 4 / ${plx_test_processors}")
    if(slot_mib LESS 1)
      set(slot_mib 1)
    endif()
    math(EXPR slots "(${memory_mib} + ${slot_mib} - 1) / ${slot_mib}")
    if(slots GREATER plx_test_processors)
      set(slots ${plx_test_processors})
    endif()
  endif()
  set(${out} ${slots} PARENT_SCOPE)
endfunction()
function(plx_add_tests)
  cmake_parse_arguments(ARG "" "LABEL;MEMORY" "LIBS;GROUPS" ${ARGN})
  if(NOT PLX_TESTS)
    return()
  endif()
  plx_test_slots("${ARG_MEMORY}" slots)
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(group IN LISTS ARG_GROUPS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/tests/${group}/*_test.cpp)
  endforeach()
  file(GLOB test_sources CONFIGURE_DEPENDS ${patterns})
  foreach(src IN LISTS test_sources)
    get_filename_component(stem ${src} NAME_WE)
    set(target ${ARG_LABEL}_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} plx_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${target}
      TEST_PREFIX "${ARG_LABEL}."
      PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 120 PROCESSORS ${slots}
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# plx_add_module_library(<target> [FOLDER <folder>] [GROUPS <sub-folders...>] [OUTSIDE_TREE] LIBS <libs...>)
# builds the *.cpp of a folder (default: the calling one) and of the concept sub-folders GROUPS names into a
# static library that every module of the process compiles in, as Windows modules each carry their own copy of
# the framework. Symbols stay hidden so that two modules loaded into one process never bind to each other's
# copy (each keeps its own statics); what crosses modules does so through the process-local storage and the
# host's connectors. The library joins the test configuration's program
# tree (plx_tree.cmake) unless OUTSIDE_TREE says that only the programs naming it may have it.
function(plx_add_module_library target)
  cmake_parse_arguments(ARG "OUTSIDE_TREE" "FOLDER" "GROUPS;LIBS" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(patterns ${ARG_FOLDER}/*.cpp)
  foreach(group IN LISTS ARG_GROUPS)
    list(APPEND patterns ${ARG_FOLDER}/${group}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC plx_platform ${ARG_LIBS})
  plx_hide_symbols(${target})
  if(NOT ARG_OUTSIDE_TREE)
    plx_tree_library(${target})
  endif()
endfunction()

# Modules (the engine, the host, test libraries) and everything compiled into them keep their symbols to
# themselves, as Windows modules export only what they declare. With the program tree only modules hide
# theirs: a static library's symbols are what the tree exports, and a program's own definitions (test doubles
# among them) must bind the tree's references, as they bound the static copy's.
function(plx_hide_symbols target)
  get_target_property(kind ${target} TYPE)
  if(PLX_PROGRAM_TREE AND NOT (kind STREQUAL "SHARED_LIBRARY" OR kind STREQUAL "MODULE_LIBRARY"))
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  if(kind STREQUAL "SHARED_LIBRARY" OR kind STREQUAL "MODULE_LIBRARY")
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  endif()
endfunction()
